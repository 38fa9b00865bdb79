/*
 * Finds corners in one image and follows them into the next by pyramidal Lucas-Kanade optical
 * flow. Tracking starts either from two plain images or from two pyramids made beforehand by
 * buildTrackingPyramid, which lets a frame's pyramid serve again as the previous one. Both ways
 * share the constants below, so levels and stopping rule must change together.
 */
#include "vision/feature_functions.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "replicas/corner_refinement.h"
#include "replicas/flow_pyramid.h"
#include "replicas/optical_flow.h"

namespace vision {

void detectFeatures(const cv::Mat& image, const DetectorParameters& parameters,
                    std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl)
{
    cv::goodFeaturesToTrack(image, points, parameters.max_corners, parameters.quality_level,
                            parameters.min_distance, cv::noArray(), parameters.block_size,
                            false, parameters.harris_k);

    // Refinement of a corner ends after 40 rounds or once it moves by no more than 0.001 pixel.
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 40, 0.001);
    // A featureless frame (the sample clip opens on black) yields no corners,
    // and cornerSubPix refuses an empty point list.
    if (!points.empty())
        replicas::refineCorners(image, points, parameters.refinement_window, parameters.zero_zone,
                                criteria);

    // The length follows max_corners, not the corners found: with a limit of 500 and 320 corners,
    // ttl still holds 500 ones.
    ttl.clear();
    ttl.reserve(static_cast<std::size_t>(parameters.max_corners));
    ttl.insert(ttl.end(), static_cast<std::size_t>(parameters.max_corners), 1);
}

cv::Size smallestDetectionImage(const DetectorParameters& parameters)
{
    // cornerSubPix refuses smaller images: a refinement window of 10 x 10 needs at least 25 x 25
    // pixels.
    return {parameters.refinement_window.width * 2 + 5, parameters.refinement_window.height * 2 + 5};
}

namespace {

// The highest level, counted from zero: up to four images, so a width of 640 gives 640, 320, 160
// and 80.
const int tracking_levels = 3;

const cv::TermCriteria tracking_criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20,
                                         0.03);
// Points whose surroundings have too little texture, by the smaller eigenvalue of their gradient
// matrix, are given up as lost.
const double min_eig_threshold = 1e-4;

} // namespace

void trackFeatures(const std::vector<cv::Point2f>& prev_points, const cv::Mat& image,
                   const cv::Mat& prev_image, cv::Size window,
                   std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl,
                   std::vector<float>& error)
{
    const int flags = 0; // start from the previous positions, not from `points`
    // OpenCV takes the previous image first, the reverse of this function's order; ttl receives 1
    // for each point found and 0 for each lost.
    cv::calcOpticalFlowPyrLK(prev_image, image, prev_points, points, ttl, error, window,
                             tracking_levels, tracking_criteria, flags, min_eig_threshold);
}

void buildTrackingPyramid(const cv::Mat& image, cv::Size window, std::vector<cv::Mat>& pyramid)
{
    // With the borders and the derivatives that calcOpticalFlowPyrLK gives
    // the images it builds its own pyramids of.
    replicas::buildFlowPyramid(image, pyramid, window, tracking_levels);
}

void trackFeatures(const std::vector<cv::Point2f>& prev_points, const std::vector<cv::Mat>& pyramid,
                   const std::vector<cv::Mat>& prev_pyramid, cv::Size window,
                   std::vector<cv::Point2f>& points, std::vector<unsigned char>& ttl,
                   std::vector<float>& error)
{
    replicas::trackPyramidPoints(prev_pyramid, pyramid, prev_points, points, ttl, error, window,
                                 tracking_levels, tracking_criteria, min_eig_threshold);
}

} // namespace vision
