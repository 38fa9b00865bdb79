#include "vision/class_region_stage.h"

#include "pipeline/settings.h"

namespace vision {

namespace {

// 20 hash tables of 10-bit keys, probing keys up to 2 bits away; 32 checks,
// no approximation, results sorted.
const LshMatching lsh_matching{20, 10, 2, 32, 0.0f, true};

} // namespace

boost::optional<double> meanMatchDistance(const std::vector<cv::DMatch>& matches)
{
    if (matches.empty())
        return boost::none;
    double sum = 0.0;
    for (const auto& match : matches)
        sum += match.distance;
    return sum / static_cast<double>(matches.size());
}

bool matchAccepted(const std::vector<cv::DMatch>& matches)
{
    const auto mean = meanMatchDistance(matches);
    return mean && *mean <= max_mean_match_distance;
}

ClassRegionStage::ClassRegionStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray),
      orb(cv::ORB::create(200, 1.1f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 32))
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = readSlot(config, "input_image");
    input_keyframe = readOptionalSlot(config, "input_keyframe");
    output_tags = writeSlot(config, "output_tags");
    trace = std::make_unique<ClassTrace>(config, this->name);
}

ClassRegionStage::~ClassRegionStage() = default;

cv::Mat ClassRegionStage::computeDescriptors(const cv::Mat& image)
{
    // One call: describing apart from detecting would build and blur the
    // image pyramid a second time, for the same keypoints and descriptors.
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
    return descriptors;
}

Tag ClassRegionStage::createTag(const cv::Mat& descriptors)
{
    Tag tag;
    tag.keyframe = frame_count;
    tag.class_id = next_class++;
    tag.descriptor = descriptors;
    tag.threshold = 0.0;
    return tag;
}

bool ClassRegionStage::matchTags(const cv::Mat& descriptors)
{
    for (const auto& tag : tags) {
        // The matcher cannot index an empty set: a picture without keypoints
        // (a black frame, say) on either side simply matches nothing.
        const auto matches = tag.descriptor.empty() || descriptors.empty()
                                 ? std::vector<cv::DMatch>()
                                 : matchDescriptors(tag.descriptor, descriptors, lsh_matching);
        const bool accepted = matchAccepted(matches);
        trace->compared(frame_count, tag, meanMatchDistance(matches), max_mean_match_distance,
                        accepted);
        if (accepted) {
            Tag new_tag = tag;
            new_tag.keyframe = frame_count;
            tags.push_back(new_tag);
            return true;
        }
    }
    return false;
}

bool ClassRegionStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto img_ptr = tray->get<std::shared_ptr<cv::Mat>>(input_image);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!img_ptr || !*img_ptr)
        return false;

    const cv::Mat img = **img_ptr;
    ++frame_count;
    if (keyframe_ptr && *keyframe_ptr) {
        // One feature computation serves both the matching and a new class.
        const cv::Mat descriptors = computeDescriptors(img);
        if (tags.empty() || !matchTags(descriptors)) {
            tags.push_back(createTag(descriptors));
            trace->founded(tags.back(), max_mean_match_distance);
        }
    }

    tray->put(output_tags, std::make_shared<TagList>(tags));
    return true;
}

} // namespace vision
