#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace vision {

// "32x24", as the run's messages write a size.
std::string sizeText(const cv::Size& size);

// Throws pipeline::FrameRefused unless `image`, the frame's image in the
// slot `slot`, is at least `smallest` both ways; `reason` says what of the
// stage's settings asks for that size ("one pixel for each cell of ...").
void requireAtLeast(const cv::Mat& image, const std::string& slot, const cv::Size& smallest,
                    const std::string& reason);

// Throws pipeline::FrameRefused unless `image` is of the size `before`,
// that of the frames before it; `why` says why the stage needs one size.
void requireSizeOf(const cv::Mat& image, const std::string& slot, const cv::Size& before, const char* why);

} // namespace vision
