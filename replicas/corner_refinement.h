#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "replicas/compiled_code.h"

namespace replicas {

// A copy of cv::cornerSubPix as OpenCV 4.6.0 has it (its source file
// modules/imgproc/src/cornersubpix.cpp): "the same" means the same points
// bit for bit, every float's every bit (a -0 for a 0 differs), which the
// tests hold it to on every compiled form below. The build compiles it
// without fused multiply-adds, which would round otherwise than OpenCV.
//
// Refines `points` in place to sub-pixel accuracy, giving exactly the points
// cv::cornerSubPix gives for the same arguments.
//
// OpenCV refines one corner after another with scalar code; with the large
// window the tracker uses, a detection frame spends much of its time here
// (docs/performance.md has the figures) while the next file has long been
// decoded. This does the same arithmetic in
// the same order for each corner, but for four corners at once in vector
// registers, and refines slices of the list on OpenCV's workers (every corner
// depends on the image and its own starting point alone). Images other than
// 8-bit grey, and arguments OpenCV refuses, go to cv::cornerSubPix itself, and
// so does everything when OpenCV's own calls are chosen (opencv_calls.h).
void refineCorners(const cv::Mat& image, std::vector<cv::Point2f>& points, cv::Size window,
                   cv::Size zero_zone, const cv::TermCriteria& criteria);

namespace detail {

// Whether the processor runs this form of the copy (compiled_code.h).
bool refinementCodeAvailable(CompiledCode code);

// refineCorners with the given form (OpenCV's own refinement when the
// processor cannot run it).
void refineCornersWith(CompiledCode code, const cv::Mat& image,
                       std::vector<cv::Point2f>& points, cv::Size window, cv::Size zero_zone,
                       const cv::TermCriteria& criteria);

} // namespace detail

} // namespace replicas
