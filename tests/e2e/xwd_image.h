#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace e2e {

// The picture of an X window dump, as xwd writes it, in 8-bit BGR: a
// true-colour dump of 24 or 32 bits a pixel, the form a 24-bit screen of
// Xvfb gives. An empty matrix for anything else or a cut file.
cv::Mat readXwdImage(const std::string& path);

} // namespace e2e
