#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vision {

// How corners are found and refined. TrackFeaturesStage fixes every value;
// they are gathered here so the call site reads as a list of named constants.
struct DetectorParameters {
    double quality_level;
    double min_distance;
    int block_size;
    int max_corners;
    double harris_k;
    cv::Size refinement_window;
    cv::Size zero_zone;
};

// Finds up to max_corners Shi-Tomasi corners (strongest first) refined to
// sub-pixel accuracy; `points` is replaced. `ttl` is replaced by exactly
// max_corners ones, however many corners were found, so after a weak
// detection the TTL list is longer than the point list.
void detectFeatures(const cv::Mat& image, const DetectorParameters& parameters,
                    std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl);

// The smallest image detectFeatures() works on: the refinement window
// reaches refinement_window pixels each side of a corner, and reads two
// more beyond it on either side, plus one.
cv::Size smallestDetectionImage(const DetectorParameters& parameters);

// Follows `prev_points` from `prev_image` into `image` by pyramidal
// Lucas-Kanade flow. The three outputs are replaced and hold one entry per
// previous point, in the same order: `ttl` is the tracker's status (1 found,
// 0 lost) and a lost point keeps whatever position the tracker wrote for it.
void trackFeatures(const std::vector<cv::Point2f>& prev_points, const cv::Mat& image,
                   const cv::Mat& prev_image, cv::Size window,
                   std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl,
                   std::vector<float>& error);

// The pyramid trackFeatures() builds of an image, levels and derivatives,
// made once so that a frame's pyramid serves again when it is the previous
// one. `pyramid` is replaced; its buffers are reused where they fit.
void buildTrackingPyramid(const cv::Mat& image, cv::Size window, std::vector<cv::Mat>& pyramid);

// trackFeatures() on pyramids built by buildTrackingPyramid() with the same
// window: the same points, statuses and errors as on their images.
void trackFeatures(const std::vector<cv::Point2f>& prev_points, const std::vector<cv::Mat>& pyramid,
                   const std::vector<cv::Mat>& prev_pyramid, cv::Size window,
                   std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl,
                   std::vector<float>& error);

} // namespace vision
