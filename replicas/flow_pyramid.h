#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "replicas/compiled_code.h"

namespace replicas {

// A copy of cv::buildOpticalFlowPyramid(image, pyramid, window, max_level,
// true) as OpenCV 4.6.0 has it (modules/video/src/lkpyramid.cpp, with
// cv::pyrDown and its Scharr derivatives) for an 8-bit grey image: the same
// levels and derivative images, borders included, byte for byte, in Mats
// of the same sizes and types, the pyramid's buffers reused where they fit
// as OpenCV reuses them. Every value is a sum of small integers, so any
// order of computing it gives OpenCV's; this one lets the compiler use the
// widest vectors the processor has (OpenCV's are 16 bytes) and makes each
// level's borders in the same pass. Returns the number of the last level
// made, as OpenCV does. Other images, and every image when OpenCV's own
// calls are chosen (opencv_calls.h), go to cv::buildOpticalFlowPyramid.
int buildFlowPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, cv::Size window,
                     int max_level);

namespace detail {

// Whether the processor runs this form of the copy (compiled_code.h).
bool pyramidCodeAvailable(CompiledCode code);

// buildFlowPyramid with the given compiled form, whichever calls the
// program chooses; -1 where the copy does not take the arguments (nothing
// is then done).
int buildFlowPyramidWith(CompiledCode code, const cv::Mat& image, std::vector<cv::Mat>& pyramid,
                         cv::Size window, int max_level);

} // namespace detail

} // namespace replicas
