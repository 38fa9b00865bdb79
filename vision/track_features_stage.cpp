#include "vision/track_features_stage.h"

#include "pipeline/settings.h"
#include "vision/feature_functions.h"
#include "vision/frame_size.h"

namespace vision {

namespace {

const DetectorParameters detector_parameters{
    0.01,             // quality_level
    10.0,             // min_distance
    3,                // block_size
    200,              // max_corners
    0.04,             // harris_k (unused: the Harris detector is off)
    cv::Size(21, 21), // refinement_window
    cv::Size(-1, -1), // zero_zone: none
};

const cv::Size tracking_window(21, 21);

const cv::Size smallest_image = smallestDetectionImage(detector_parameters);
std::string smallestReason(const cv::Size& window)
{
    const std::string reach = window.width == window.height
                                  ? std::to_string(window.width) + " pixels"
                                  : std::to_string(window.width) + " pixels across and " +
                                        std::to_string(window.height) + " down";
    return "as its corner refinement window reaches " + reach + " each side of a corner";
}

const std::string smallest_reason = smallestReason(detector_parameters.refinement_window);

} // namespace

pipeline::StageContract<TrackFeaturesStage> TrackFeaturesStage::contract()
{
    using pipeline::writes;
    using S = TrackFeaturesStage;
    return {
        pipeline::reads<std::shared_ptr<cv::Mat>>("input_image", &S::input_image),
        pipeline::readsOptional<bool>("input_keyframe", &S::input_keyframe),
        // It puts the flag it read (false when there was none) back in its slot.
        writes<bool>("input_keyframe", &S::input_keyframe),
        writes<std::shared_ptr<std::vector<cv::Point2f>>>("output_tracks", &S::output_tracks),
        writes<std::shared_ptr<std::vector<unsigned char>>>("output_track_ttl", &S::output_track_ttl),
        writes<std::shared_ptr<std::vector<float>>>("output_track_error", &S::output_track_error),
    };
}

TrackFeaturesStage::TrackFeaturesStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    bindSlots(config, contract());
}

TrackFeaturesStage::~TrackFeaturesStage() = default;

bool TrackFeaturesStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // Both fetches come first, so a wrongly typed flag fails even on a frame
    // without an image.
    const auto img_ptr = tray->get<std::shared_ptr<cv::Mat>>(input_image);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!img_ptr || !*img_ptr)
        return false;

    const cv::Mat img = **img_ptr;
    const bool keyframe = keyframe_ptr.value_or(false);
    // Checked on every frame, not only where a corner is found to refine,
    // so that whether a run ends does not hang on what the frames show; a
    // frame unlike those before it is most likely a stray one, and said so.
    if (!prev_img.empty())
        requireSizeOf(img, input_image, prev_img.size(), "it follows features only between frames of one size");
    requireAtLeast(img, input_image, smallest_image, smallest_reason);

    // A private copy: later stages may write into the tray's image in place.
    // It goes into the buffer of two frames ago, which nothing else holds,
    // so no new one is allocated each frame; the pyramid tracked into is
    // built from the copy and serves again as the previous frame's.
    img.copyTo(spare_img);

    // The results land in locals (and spares) first, so a frame the OpenCV
    // calls refuse leaves the stage's state as the last completed frame
    // left it.
    std::vector<cv::Point2f> new_tracks;
    std::vector<unsigned char> new_ttl;
    std::vector<float> tracking_error;
    bool tracked = false;
    if (prev_tracks.size() < 2 || keyframe) {
        detectFeatures(img, detector_parameters, new_tracks, new_ttl);
    } else {
        // Only after a detection: the previous frame was not tracked into.
        if (prev_pyramid.empty())
            buildTrackingPyramid(prev_img, tracking_window, prev_pyramid);
        buildTrackingPyramid(spare_img, tracking_window, spare_pyramid);
        trackFeatures(prev_tracks, spare_pyramid, prev_pyramid, tracking_window, new_tracks,
                      new_ttl, tracking_error);
        tracked = true;
    }

    prev_tracks = new_tracks;
    track_ttl = std::move(new_ttl);
    std::swap(prev_img, spare_img);
    if (tracked)
        std::swap(prev_pyramid, spare_pyramid);
    else
        prev_pyramid.clear();

    tray->put(input_keyframe, keyframe);
    tray->put(output_track_ttl, std::make_shared<std::vector<unsigned char>>(track_ttl));
    tray->put(output_track_error, std::make_shared<std::vector<float>>(tracking_error));
    tray->put(output_tracks, std::make_shared<std::vector<cv::Point2f>>(new_tracks));
    return true;
}

} // namespace vision
