#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace io {

// Writes an image in the format its file name's extension names (.png,
// .jpg, ...), replacing an earlier file as the result file is replaced: a
// crash leaves the old image or the new one, never part of one. Throws
// std::runtime_error naming the file and the reason.
void writeImageFile(const cv::Mat& image, const std::string& path);

} // namespace io
