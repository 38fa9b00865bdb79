#pragma once

#include <opencv2/core.hpp>

namespace vision {

// Scales `image` in place to (cols * width_scale) x (rows * height_scale),
// each truncated toward zero, interpolating bilinearly. A size that comes out
// as 0 or less is OpenCV's to reject; one beyond the range of int throws
// std::out_of_range rather than wrapping.
void resizeImage(cv::Mat& image, double width_scale, double height_scale);

// The mean of the absolute horizontal and vertical 5-tap Sobel derivatives,
// as an 8-bit image with the source's size and channel count. The derivatives
// keep the source's depth, so for 8-bit sources only rising edges count (a
// falling edge saturates to 0). `source` and `destination` may be one image.
void computeGradient(const cv::Mat& source, cv::Mat& destination);

} // namespace vision
