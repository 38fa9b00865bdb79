#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "replicas/compiled_code.h"

namespace replicas {

// A copy of cv::calcOpticalFlowPyrLK as OpenCV 4.6.0 has it (its source file
// modules/video/src/lkpyramid.cpp), for pyramids made by
// cv::buildOpticalFlowPyramid with their derivatives: "the same" means the
// same points, statuses and errors bit for bit, every float's every bit,
// which the tests hold it to. The build compiles it without fused
// multiply-adds, which would round otherwise than OpenCV.
//
// OpenCV sums the last columns of each window row (those past its 8-wide
// vector steps) one pixel at a time, interpolating each with scalar integer
// code: with the tracker's 21-pixel window that is a quarter of the pixels
// and most of the instructions. This interpolates them with the vector code
// too and adds their terms into one vector of both sums, in OpenCV's order,
// so that every rounding is OpenCV's. The mismatch sum of the final window
// is of whole numbers small enough that a float holds each partial sum
// exactly, so it is summed as integers.
//
// Follows `prev_points` from the image of `prev_pyramid` into that of
// `next_pyramid`, both as buildOpticalFlowPyramid(image, pyramid, window,
// levels, true) leaves them for 8-bit grey images, with flags 0 (the search
// starts at the previous positions). `points`, `status` and `error` are
// resized to one entry per previous point, as OpenCV resizes them; an entry
// OpenCV leaves alone keeps its value. Anything else (other pyramids, images
// or windows, no points, or OpenCV's own calls chosen: opencv_calls.h) goes to
// cv::calcOpticalFlowPyrLK itself, which also reports what it refuses.
void trackPyramidPoints(const std::vector<cv::Mat>& prev_pyramid,
                        const std::vector<cv::Mat>& next_pyramid,
                        const std::vector<cv::Point2f>& prev_points,
                        std::vector<cv::Point2f>& points, std::vector<unsigned char>& status,
                        std::vector<float>& error, cv::Size window, int max_level,
                        const cv::TermCriteria& criteria, double min_eig_threshold);

namespace detail {

// Whether the processor runs this form of the copy (compiled_code.h).
bool flowCodeAvailable(CompiledCode code);

// trackPyramidPoints with the given form of the copy whenever the copy takes
// the arguments, OpenCV's call otherwise. Returns whether the copy ran.
bool trackPyramidPointsWithCopy(CompiledCode code, const std::vector<cv::Mat>& prev_pyramid,
                                const std::vector<cv::Mat>& next_pyramid,
                                const std::vector<cv::Point2f>& prev_points,
                                std::vector<cv::Point2f>& points,
                                std::vector<unsigned char>& status, std::vector<float>& error,
                                cv::Size window, int max_level, const cv::TermCriteria& criteria,
                                double min_eig_threshold);

} // namespace detail

} // namespace replicas
