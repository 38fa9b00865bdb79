#include "vision/image_histogram_stage.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "pipeline/frame_numbers.h"
#include "pipeline/settings.h"
#include "vision/frame_size.h"
#include "vision/histogram_functions.h"

namespace vision {

namespace {

// Grid side and bin count are handed to OpenCV as int; zero would give no
// cells or no bins, and so nothing to compare.
std::uint64_t countSetting(const pipeline::StageSettings& config, const std::string& stage,
                           const std::string& key)
{
    const auto value = config.number<std::uint64_t>(key);
    if (value == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw pipeline::BadSettingError(stage, key, config.text(key),
                                        "a whole number from 1 to " +
                                            std::to_string(std::numeric_limits<int>::max()));
    }
    return value;
}

} // namespace

pipeline::StageContract<ImageHistogramStage> ImageHistogramStage::contract()
{
    return {
        pipeline::reads<std::shared_ptr<cv::Mat>>("input_image", &ImageHistogramStage::input_image),
        pipeline::readsOptional<bool>("input_keyframe", &ImageHistogramStage::input_keyframe),
        pipeline::writesFixedSlot<std::shared_ptr<TagList>>("tags", &ImageHistogramStage::output_tags),
    };
}

ImageHistogramStage::ImageHistogramStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    bindSlots(config, contract());
    partitions = countSetting(config, this->name, "partitions");
    bins = countSetting(config, this->name, "bins");
    trace = std::make_unique<ClassTrace>(config, this->name);
}

ImageHistogramStage::~ImageHistogramStage() = default;

cv::Mat ImageHistogramStage::computeDescriptor(const cv::Mat& image) const
{
    const int grid_side = static_cast<int>(partitions);
    // A grid finer than the image would make empty cells (and, for a very
    // fine one, more cells than memory holds); no class could be told apart.
    requireAtLeast(image, input_image, cv::Size(grid_side, grid_side),
                   "one pixel for each cell of its grid of " + std::to_string(grid_side) + " x " +
                       std::to_string(grid_side) + " (\"partitions\": " + std::to_string(grid_side) + ")");
    const auto cell_masks = computeCellMasks(cv::Size(image.cols, image.rows),
                                             cv::Size(grid_side, grid_side));
    // One cell's histogram is a small piece of work, but the cells of a
    // frame together pay for OpenCV's workers (16 cells of the sample clip:
    // 0.44 ms one after another, 0.12 ms on the workers). Each piece writes
    // only its own cells, so the descriptor is the same either way.
    std::vector<cv::Mat> hists(cell_masks.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(cell_masks.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const auto cell = static_cast<std::size_t>(i);
            hists[cell] = computeHistogram(image(cell_masks[cell]), static_cast<int>(bins), 0.0f, 256.0f);
        }
    });
    cv::Mat descriptor;
    cv::vconcat(hists, descriptor);
    return descriptor;
}

bool ImageHistogramStage::matchTags(const cv::Mat& mean_hist)
{
    for (const auto& tag : tags) {
        const double d = cv::compareHist(tag.descriptor, mean_hist, cv::HISTCMP_BHATTACHARYYA);
        const bool accepted = d <= tag.threshold;
        trace->compared(frame_count, tag, d, tag.threshold, accepted);
        if (accepted) {
            Tag region_tag = tag;
            region_tag.keyframe = frame_count;
            tags.push_back(region_tag);
            return true;
        }
    }
    return false;
}

Tag ImageHistogramStage::createTag()
{
    const cv::Mat mean_hist = meanHistogram(segment_histograms);
    std::vector<double> coefficients;
    double smallest = std::numeric_limits<double>::max();
    for (const auto& member : segment_histograms) {
        const double coeff = cv::compareHist(mean_hist, member, cv::HISTCMP_BHATTACHARYYA);
        coefficients.push_back(coeff);
        if (coeff < smallest)
            smallest = coeff;
    }
    double sum = 0.0;
    for (const double coeff : coefficients)
        sum += coeff;
    const double average = sum / static_cast<double>(coefficients.size());

    Tag tag;
    tag.class_id = next_class++;
    tag.keyframe = frame_count;
    tag.descriptor = mean_hist;
    // The smallest distance is added, not the largest, and that is meant:
    // classes found so far depend on this exact threshold.
    tag.threshold = average + smallest;
    return tag;
}

bool ImageHistogramStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto img_ptr = tray->get<std::shared_ptr<cv::Mat>>(input_image);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!img_ptr || !*img_ptr)
        return false;

    // The descriptor only reads the image, and is a matrix of its own that
    // nothing else holds, so neither needs a private copy.
    const cv::Mat img = **img_ptr;
    const cv::Mat edge_histogram = computeDescriptor(img);
    frame_count = pipeline::nextFrameNumber(frame_count);
    const bool keyframe = keyframe_ptr && *keyframe_ptr;

    if (!keyframe) {
        segment_histograms.push_back(edge_histogram);
    } else if (tags.empty()) {
        // The first keyframe's segment is its own descriptor, which also
        // opens the segment that the second keyframe examines.
        segment_histograms.clear();
        segment_histograms.push_back(edge_histogram);
        tags.push_back(createTag());
        trace->founded(tags.back(), tags.back().threshold);
    } else {
        // A keyframe right after another one finds the segment empty (every
        // frame is a keyframe when the gate keeps no window). It then stands
        // for itself, as the first keyframe does, and is classed by its own
        // descriptor instead of a mean of nothing.
        if (segment_histograms.empty())
            segment_histograms.push_back(edge_histogram);
        const cv::Mat mean_hist = meanHistogram(segment_histograms);
        if (!matchTags(mean_hist)) {
            tags.push_back(createTag());
            trace->founded(tags.back(), tags.back().threshold);
        }
        segment_histograms.clear();
    }

    tray->put(output_tags, std::make_shared<TagList>(tags));
    return true;
}

} // namespace vision
