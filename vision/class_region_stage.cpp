#include "vision/class_region_stage.h"

#include <iterator>

#include "pipeline/frame_numbers.h"
#include "pipeline/settings.h"
#include "replicas/orb_features.h"

namespace vision {

namespace {

// 20 hash tables of 10-bit keys, probing keys up to 2 bits away; 32 checks,
// no approximation, results sorted.
const LshMatching lsh_matching{20, 10, 2, 32, 0.0f, true};

// 200 features over 8 levels 1.1 apart, Harris scores, patch size 32.
const replicas::OrbSettings orb_settings{200, 1.1f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 32, 20};

} // namespace

pipeline::StageContract<ClassRegionStage> ClassRegionStage::contract()
{
    return {
        pipeline::reads<std::shared_ptr<cv::Mat>>("input_image", &ClassRegionStage::input_image),
        pipeline::readsOptional<bool>("input_keyframe", &ClassRegionStage::input_keyframe),
        pipeline::writes<std::shared_ptr<TagList>>("output_tags", &ClassRegionStage::output_tags),
    };
}

ClassRegionStage::ClassRegionStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    bindSlots(config, contract());
    trace = std::make_unique<ClassTrace>(config, this->name);
}

ClassRegionStage::~ClassRegionStage() = default;

cv::Mat ClassRegionStage::computeDescriptors(const cv::Mat& image)
{
    // One call: describing apart from detecting would build and blur the
    // image pyramid a second time, for the same keypoints and descriptors.
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    replicas::detectAndDescribeOrb(image, orb_settings, keypoints, descriptors);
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
    // walk.comparisons holds each comparison's mean distance and verdict in
    // the walk's order, however the comparisons were scheduled: the one place
    // to read them from for anything that reports on the walk.
    const TagWalk walk = walkTags(descriptors, tag_descriptors, lsh_matching);
    // A tag passed over (no descriptors on one side) is traced too, as a
    // comparison without a distance that accepts nothing.
    auto comparison = walk.comparisons.begin();
    std::size_t place = 0;
    for (auto tag = tags.begin(); tag != tags.end(); ++tag, ++place) {
        if (comparison != walk.comparisons.end() && comparison->tag == place) {
            trace->compared(frame_count, *tag, comparison->mean_distance, max_mean_match_distance,
                            comparison->accepted);
            ++comparison;
        } else {
            trace->compared(frame_count, *tag, boost::none, max_mean_match_distance, false);
        }
        if (walk.accepting_tag && *walk.accepting_tag == place)
            break;
    }
    if (!walk.accepting_tag)
        return false;
    Tag new_tag = *std::next(tags.begin(), static_cast<std::ptrdiff_t>(*walk.accepting_tag));
    new_tag.keyframe = frame_count;
    appendTag(new_tag);
    return true;
}

void ClassRegionStage::appendTag(const Tag& tag)
{
    tags.push_back(tag);
    tag_descriptors.push_back(tag.descriptor);
}

bool ClassRegionStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto img_ptr = tray->get<std::shared_ptr<cv::Mat>>(input_image);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!img_ptr || !*img_ptr)
        return false;

    const cv::Mat img = **img_ptr;
    frame_count = pipeline::nextFrameNumber(frame_count);
    if (keyframe_ptr && *keyframe_ptr) {
        // One feature computation serves both the matching and a new class.
        const cv::Mat descriptors = computeDescriptors(img);
        if (!matchTags(descriptors)) {
            appendTag(createTag(descriptors));
            trace->founded(tags.back(), max_mean_match_distance);
        }
    }

    tray->put(output_tags, std::make_shared<TagList>(tags));
    return true;
}

} // namespace vision
