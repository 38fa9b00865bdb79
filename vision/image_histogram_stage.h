#pragma once

#include <cstdint>
#include <list>
#include <string>

#include <opencv2/core.hpp>

#include "pipeline/stage.h"
#include "vision/class_trace.h"
#include "vision/tag.h"

namespace vision {

// Classes the stretches of video between keyframes by grid histograms. Each
// frame's region descriptor is the stack of the histograms of its grid
// cells; at a keyframe the mean descriptor of the segment collected since
// the previous one joins the first class whose threshold accepts it, or
// founds a new class. The tag list is published under "tags" on every frame
// with an image. With the optional key "trace_file" each comparison (the
// Bhattacharyya distance against the class's threshold) and each class
// founded is written as a row of that CSV (see ClassTrace).
class ImageHistogramStage : public pipeline::Stage {
public:
    static pipeline::StageContract<ImageHistogramStage> contract();

    ImageHistogramStage(std::string name,
                        const std::shared_ptr<boost::property_tree::ptree>& settings,
                        std::shared_ptr<pipeline::Tray> tray);
    ~ImageHistogramStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    cv::Mat computeDescriptor(const cv::Mat& image) const;
    bool matchTags(const cv::Mat& mean_hist);
    Tag createTag();

    std::string input_image;
    std::string input_keyframe;
    std::string output_tags;
    std::uint64_t partitions;
    std::uint64_t bins;
    std::uint64_t next_class = 0;
    std::uint64_t frame_count = 0; // the number of the frame seen last, in the input's own count
    std::list<cv::Mat> segment_histograms;
    TagList tags;
    std::unique_ptr<ClassTrace> trace;
};

} // namespace vision
