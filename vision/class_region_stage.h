#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <opencv2/core.hpp>

#include "pipeline/stage.h"
#include "vision/class_trace.h"
#include "vision/tag.h"
#include "vision/tag_walk.h"

namespace vision {

// Classes keyframes by their ORB descriptors: a keyframe joins the first tag
// whose descriptors match its own closely enough, or founds a new class. The
// tag list is published under "output_tags" on every frame with an image.
// With the optional key "trace_file" each comparison and each class founded
// is written as a row of that CSV (see ClassTrace).
class ClassRegionStage : public pipeline::Stage {
public:
    static pipeline::StageContract<ClassRegionStage> contract();

    ClassRegionStage(std::string name,
                     const std::shared_ptr<boost::property_tree::ptree>& settings,
                     std::shared_ptr<pipeline::Tray> tray);
    ~ClassRegionStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    cv::Mat computeDescriptors(const cv::Mat& image);
    Tag createTag(const cv::Mat& descriptors);
    bool matchTags(const cv::Mat& descriptors);
    void appendTag(const Tag& tag);

    std::string input_image;
    std::string input_keyframe;
    std::string output_tags;
    TagList tags;
    std::vector<cv::Mat> tag_descriptors; // each tag's, in the list's order, for the walk
    std::uint64_t next_class = 0;
    std::uint64_t frame_count = 0; // the number of the frame seen last, in the input's own count
    std::unique_ptr<ClassTrace> trace;
};

} // namespace vision
