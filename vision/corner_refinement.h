#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vision {

// Refines `points` in place to sub-pixel accuracy, giving exactly the points
// cv::cornerSubPix gives for the same arguments, bit for bit.
//
// OpenCV refines one corner after another with scalar code; with the large
// window the tracker uses, a detection frame spends tens of milliseconds here
// while the next file has long been decoded. This does the same arithmetic in
// the same order for each corner, but for four corners at once in vector
// registers, and refines slices of the list on OpenCV's workers (every corner
// depends on the image and its own starting point alone). Images other than
// 8-bit grey, and arguments OpenCV refuses, go to cv::cornerSubPix itself.
void refineCorners(const cv::Mat& image, std::vector<cv::Point2f>& points, cv::Size window,
                   cv::Size zero_zone, const cv::TermCriteria& criteria);

namespace detail {

// The compiled forms of the refinement; refineCorners uses the fastest one
// the processor runs. Exposed so that tests hold each one to OpenCV.
enum class RefinementCode { baseline, avx2 };

bool refinementCodeAvailable(RefinementCode code);

// refineCorners with the given form (OpenCV's own refinement when the
// processor cannot run it).
void refineCornersWith(RefinementCode code, const cv::Mat& image,
                       std::vector<cv::Point2f>& points, cv::Size window, cv::Size zero_zone,
                       const cv::TermCriteria& criteria);

} // namespace detail

} // namespace vision
