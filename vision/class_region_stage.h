#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "pipeline/stage.h"
#include "vision/class_trace.h"
#include "vision/descriptor_matching.h"
#include "vision/tag.h"

namespace vision {

// A keyframe joins a class when the mean Hamming distance (in bits) of its
// matches with the class's descriptors is at most this.
constexpr double max_mean_match_distance = 45.0;

// The mean distance of the matches, summed in order in double precision;
// none when there are no matches.
boost::optional<double> meanMatchDistance(const std::vector<cv::DMatch>& matches);

// Whether the matches make a keyframe join the tag they were made with.
bool matchAccepted(const std::vector<cv::DMatch>& matches);

// Classes keyframes by their ORB descriptors: a keyframe joins the first tag
// whose descriptors match its own closely enough, or founds a new class. The
// tag list is published under "output_tags" on every frame with an image.
// With the optional key "trace_file" each comparison and each class founded
// is written as a row of that CSV (see ClassTrace).
class ClassRegionStage : public pipeline::Stage {
public:
    ClassRegionStage(std::string name,
                     const std::shared_ptr<boost::property_tree::ptree>& settings,
                     std::shared_ptr<pipeline::Tray> tray);
    ~ClassRegionStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    cv::Mat computeDescriptors(const cv::Mat& image);
    Tag createTag(const cv::Mat& descriptors);
    bool matchTags(const cv::Mat& descriptors);

    std::string input_image;
    std::string input_keyframe;
    std::string output_tags;
    cv::Ptr<cv::ORB> orb;
    TagList tags;
    std::uint64_t next_class = 0;
    std::uint64_t frame_count = 0;
    std::unique_ptr<ClassTrace> trace;
};

} // namespace vision
