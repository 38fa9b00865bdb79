#pragma once

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace replicas {

enum class LibpngDecoding {
    decoded,
    // libpng gave up on the file (it ends early, its data is damaged).
    // imread reads PNG files through the same libpng and would give up on
    // it too, after printing libpng's error on standard error.
    unreadable,
    // A file imread treats otherwise, or one this decoder does not take.
    left_to_imread,
};

// A copy of OpenCV 4.6.0's PNG reader under cv::imread(file,
// cv::IMREAD_COLOR) (modules/imgcodecs/src/grfmt_png.cpp, PngDecoder's
// readHeader and readData), for the PNG files the fast decoder declines:
// the same libpng, asked for the same transformations. "The same" means a
// byte-identical image, and no image where imread gives none.
//
// Decodes a PNG file held in memory through libpng, asking it for exactly
// the transformations OpenCV's PNG reader asks for under cv::IMREAD_COLOR
// (16 bits stripped to 8, palettes and grey expanded to RGB, alpha and tRNS
// dropped, BGR order, interlacing undone), so that the pixels are
// cv::imread's byte for byte. Unlike imread it says nothing on standard
// error: libpng's first warning about the file, if any, is left in
// `warning` for the caller to say in its own words.
//
// For the files decodePngFast declines. `image` is set only when decoded.
// Left to imread: what is no PNG file, a file with an eXIf chunk (which may
// turn the image), limits set through OpenCV's environment, images beyond
// imread's own sizes, and a lack of memory. Never throws.
LibpngDecoding decodePngWithLibpng(const unsigned char* data, std::size_t size, cv::Mat& image,
                                   std::string& warning);

} // namespace replicas
