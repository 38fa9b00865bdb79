#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace replicas {

// The image in `file` as cv::imread(file, cv::IMREAD_COLOR) gives it, byte
// for byte, and empty where imread gives none. The plain PNG files of most
// frame folders decode faster through decodePngFast (png_file.h); the other
// PNG files go through libpng with imread's transformations
// (png_library.h), so that libpng's first warning about the file is left in
// `warning` for the caller to say rather than printed on standard error. A
// PNG file that libpng gives up on gives no image, as it would give imread,
// which would print libpng's error on standard error. Any file they leave,
// every other format, and every file when OpenCV's own calls are chosen
// (opencv_calls.h) are imread's. A tiny file whose header promises a huge
// image makes imread throw rather than return nothing; either way the file
// gives no image. Throws std::runtime_error only when a file is left to
// imread and imread's module (imread_module.h) cannot be loaded, naming it.
cv::Mat readImageFile(const std::string& file, std::string& warning);

} // namespace replicas
