#include "replicas/png_library.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

#include "replicas/png_file.h"

namespace replicas {

namespace {

// As in decodePngFast: larger images are left to imread's limits and messages.
constexpr std::uint32_t max_side = 16384;
constexpr std::uint64_t max_pixels = std::uint64_t(1) << 26;

struct Input {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

struct Report {
    std::string first_warning;
};

void readInput(png_structp png, png_bytep out, png_size_t length)
{
    Input& input = *static_cast<Input*>(png_get_io_ptr(png));
    if (length > input.size - input.position)
        png_error(png, "file ends early");
    std::memcpy(out, input.data + input.position, length);
    input.position += length;
}

// libpng's own handler would print the message; this one only leaves.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message)
{
    Report& report = *static_cast<Report*>(png_get_error_ptr(png));
    if (report.first_warning.empty() && message != nullptr)
        report.first_warning = message;
}

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// imread may turn an image by its EXIF orientation; such files stay with it.
// The walk stops where the chunks stop making sense: libpng judges the rest.
bool hasExifChunk(const unsigned char* data, std::size_t size)
{
    std::size_t at = png_signature_size;
    while (size - at >= 12) {
        const std::uint64_t length = bigEndian32(data + at);
        if (std::memcmp(data + at + 4, "eXIf", 4) == 0)
            return true;
        if (length > size - at - 12)
            return false;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

// Whether the file ends before its IEND chunk: inside a chunk, or after
// one. libpng reads every chunk up to IEND, so it gives up on such a file
// (as imread does), but only once it has tried to read the rest: and for a
// text chunk, say, it first allocates what the chunk's length declares,
// gigabytes for a damaged length in a file of a hundred bytes.
bool endsBeforeItsEnd(const unsigned char* data, std::size_t size)
{
    std::size_t at = png_signature_size;
    while (size - at >= 8) {
        const std::uint64_t length = bigEndian32(data + at);
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return true; // its data or its CRC cut off
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return false;
        at += 12 + static_cast<std::size_t>(length);
    }
    return true;
}

bool takenSize(png_uint_32 width, png_uint_32 height)
{
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           std::uint64_t(width) * height <= max_pixels;
}

// What OpenCV's PNG reader does for an 8-bit image of three channels, call
// for call, so that libpng transforms the samples as it does for imread.
void askForBgr(png_structp png, int bit_depth, int colour_type)
{
    if (bit_depth == 16)
        png_set_strip_16(png);
    else
        png_set_swap(png); // as OpenCV does on a little-endian machine: a no-op at 8 bits
    png_set_strip_alpha(png);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colour_type & PNG_COLOR_MASK_COLOR)
        png_set_bgr(png);
    else
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
}

// Only C calls between setjmp and any longjmp back to it: no C++ object is
// made or left there. `rows` and `image` are filled before the image is read.
LibpngDecoding readImage(png_structp png, png_infop info, png_infop end, cv::Mat& image,
                         std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return LibpngDecoding::unreadable;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    if (!takenSize(width, height))
        return LibpngDecoding::left_to_imread;
    askForBgr(png, bit_depth, colour_type);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != std::size_t(width) * 3)
        return LibpngDecoding::left_to_imread;
    if (image.rows != static_cast<int>(height) || image.cols != static_cast<int>(width))
        return LibpngDecoding::left_to_imread; // sized by the caller from a first look at the header
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.ptr<png_byte>(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_read_end(png, end);
    return LibpngDecoding::decoded;
}

// The image's size from IHDR, read before libpng starts, so that the image
// and its row pointers exist before readImage's setjmp.
bool headerSize(const unsigned char* data, std::size_t size, png_uint_32& width, png_uint_32& height)
{
    if (size < png_signature_size + 16 || std::memcmp(data + png_signature_size + 4, "IHDR", 4) != 0)
        return false;
    width = bigEndian32(data + png_signature_size + 8);
    height = bigEndian32(data + png_signature_size + 12);
    return takenSize(width, height);
}

} // namespace

LibpngDecoding decodePngWithLibpng(const unsigned char* data, std::size_t size, cv::Mat& image,
                                   std::string& warning)
{
    png_uint_32 width = 0, height = 0;
    if (data == nullptr || imreadLimitsSet() || !hasPngSignature(data, size) || !headerSize(data, size, width, height) ||
        hasExifChunk(data, size))
        return LibpngDecoding::left_to_imread;
    if (endsBeforeItsEnd(data, size))
        return LibpngDecoding::unreadable;
    try {
        cv::Mat decoded(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
        std::vector<png_bytep> rows(height);
        Report report;
        Input input{data, size, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &report, onError, onWarning);
        if (png == nullptr)
            return LibpngDecoding::left_to_imread;
        png_infop info = png_create_info_struct(png);
        png_infop end = png_create_info_struct(png);
        LibpngDecoding result = LibpngDecoding::left_to_imread;
        if (info != nullptr && end != nullptr) {
            png_set_read_fn(png, &input, readInput);
            result = readImage(png, info, end, decoded, rows);
        }
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, end != nullptr ? &end : nullptr);
        if (result == LibpngDecoding::decoded) {
            image = std::move(decoded);
            warning = report.first_warning;
        }
        return result;
    } catch (const std::exception&) {
        return LibpngDecoding::left_to_imread; // out of memory: imread may fare better, or says so
    }
}

} // namespace replicas
