#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "pipeline/stage.h"

namespace vision {

// Follows corner features from frame to frame. It detects afresh on the first
// frame, after a keyframe and whenever fewer than two tracks are left, and
// otherwise tracks the previous frame's corners by optical flow. Each frame it
// publishes the track positions, a TTL list (1 found, 0 lost) and the
// tracker's error per track; lost tracks stay in the lists until the next
// detection.
class TrackFeaturesStage : public pipeline::Stage {
public:
    static pipeline::StageContract<TrackFeaturesStage> contract();

    TrackFeaturesStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray);
    ~TrackFeaturesStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string input_keyframe;
    std::string output_tracks;
    std::string output_track_ttl;
    std::string output_track_error;

    cv::Mat prev_img;
    // prev_img's tracking pyramid; empty until a frame is tracked from it.
    std::vector<cv::Mat> prev_pyramid;
    // Buffers of the frame before, for the next frame's copy and pyramid.
    cv::Mat spare_img;
    std::vector<cv::Mat> spare_pyramid;
    std::vector<cv::Point2f> prev_tracks;
    std::vector<unsigned char> track_ttl;
};

} // namespace vision
