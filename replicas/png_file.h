#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

namespace replicas {

// A copy of cv::imread(file, cv::IMREAD_COLOR) for plain PNG files as
// OpenCV 4.6.0 reads them (its PNG reader, modules/imgcodecs/src/grfmt_png.cpp,
// called from modules/imgcodecs/src/loadsave.cpp), with an inflate of its
// own: "the same" means a byte-identical image (size, type, every pixel).
//
// Decodes a PNG file held in memory into a BGR image with exactly the pixels
// cv::imread(file, cv::IMREAD_COLOR) gives, in about half its time: the
// inflate, most of a frame's decode, is libdeflate's rather than zlib's.
// The program reads files through readImageFile (image_reading.h), which
// chooses between this, libpng's path and imread itself.
//
// It takes only the plain PNG that tools write for video frames: 8 bits a
// sample; RGB, RGBA (the alpha dropped, as imread drops it) or grey (copied
// into B, G and R); not interlaced; at most 16384 pixels a side and 2^26 in
// all; the chunks IHDR first, the IDATs one after another, IEND last with
// nothing after it, and besides them only metadata that leaves the pixels
// as they are (tEXt, zTXt, iTXt, tIME, pHYs), before or after the IDATs;
// every chunk's CRC right; and one zlib stream that inflates to exactly the
// image's rows with the right checksum.
//
// Anything else gives false and leaves `image` alone: another kind of PNG,
// a damaged or odd one, or no PNG at all goes to cv::imread, which knows
// every kind, colour-converts as it does, and fails on the files it fails
// on. Never throws.
//
// One gap is known: libdeflate inflates a few deflate constructions that
// zlib (and so imread) refuses, all of them outside the format (an
// incomplete Huffman code whose missing codeword is used, the fixed code's
// reserved symbols 286, 287, 30 and 31). No encoder writes them, and a file
// holding one must still pass every CRC and the zlib checksum; such a file
// decodes here where imread gives up.
bool decodePngFast(const unsigned char* data, std::size_t size, cv::Mat& image);

// Whether OpenCV's environment sets the largest image imread takes: imread
// refuses images above those sizes, and a decoder of its own leaves every
// file to it then.
bool imreadLimitsSet();

// Whether bytes start as every PNG file does: its 8-byte signature.
constexpr std::size_t png_signature_size = 8;
bool hasPngSignature(const unsigned char* data, std::size_t size);

} // namespace replicas
