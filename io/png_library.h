#pragma once

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace io {

// Decodes a PNG file held in memory through libpng, asking it for exactly
// the transformations OpenCV's PNG reader asks for under cv::IMREAD_COLOR
// (16 bits stripped to 8, palettes and grey expanded to RGB, alpha and tRNS
// dropped, BGR order, interlacing undone), so that the pixels are
// cv::imread's byte for byte. Unlike imread it says nothing on standard
// error: libpng's first warning about the file, if any, is left in
// `warning` for the caller to say in its own words.
//
// For the files decodePngFast declines. False, with `image` left alone,
// when libpng gives up on the file or the file is of a kind imread treats
// otherwise (an eXIf chunk, which may turn the image; limits set through
// OpenCV's environment; images beyond imread's own sizes): the caller then
// leaves it to imread. Never throws.
bool decodePngWithLibpng(const unsigned char* data, std::size_t size, cv::Mat& image, std::string& warning);

} // namespace io
