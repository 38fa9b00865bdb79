/*
 * Turns the bytes of an X window dump into an OpenCV image. The whole file is read first, its
 * fixed header is decoded into an array indexed by HeaderField, and the format and sizes are
 * checked before a pixel is touched. Each pixel is then put together in the dump's byte order and
 * split into channels by the colour masks the header gives. Whatever fails a check yields an empty
 * matrix.
 */
#include "xwd_image.h"

#include <cstdint>
#include <vector>

#include "run_orvane.h"

namespace e2e {

namespace {

// The fields of the dump's header, each 32 bits, most significant byte first.
enum HeaderField {
    header_size,
    file_version,
    pixmap_format,
    pixmap_depth,
    pixmap_width,
    pixmap_height,
    xoffset,
    byte_order,
    bitmap_unit,
    bitmap_bit_order,
    bitmap_pad,
    bits_per_pixel,
    bytes_per_line,
    visual_class,
    red_mask,
    green_mask,
    blue_mask,
    bits_per_rgb,
    colormap_entries,
    ncolors,
    // The names above reach index 19; the five fields after them are not used here but still count
    // towards the header's 25 * 4 = 100 bytes.
    field_count = 25
};

const std::uint32_t z_pixmap = 2;
const std::uint32_t true_color = 4;
const std::size_t colour_entry_bytes = 12;

std::uint32_t bigEndian(const unsigned char* bytes)
{
    // The casts come before the shifts because a byte is otherwise promoted to int, where shifting
    // 0x80 or more by 24 leaves the range of int.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

// For a mask of 0xff00 this gives 8. A zero mask gives 0, as the loop would otherwise not end.
int lowestBit(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

cv::Mat readXwdImage(const std::string& path)
{
    const std::string text = readFile(path);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() < field_count * 4)
        return {};
    std::vector<std::uint32_t> header(field_count);
    for (int k = 0; k < field_count; ++k)
        header[k] = bigEndian(bytes + 4 * k);
    const std::size_t per_pixel = header[bits_per_pixel] / 8;
    if (header[file_version] != 7 || header[pixmap_format] != z_pixmap ||
        header[visual_class] != true_color || (per_pixel != 3 && per_pixel != 4))
        return {};
    const std::size_t width = header[pixmap_width], height = header[pixmap_height];
    const std::size_t line = header[bytes_per_line];
    // The header size the file states is used instead of 100, since the window's name follows the
    // fixed fields and counts towards it. The colour map lies between the header and the pixels.
    const std::size_t start = header[header_size] + header[ncolors] * colour_entry_bytes;
    // A line may be longer than its pixels because of padding, but not shorter. Together with the
    // length check this keeps the reads below within the file.
    if (line < width * per_pixel || text.size() < start + line * height)
        return {};

    const bool most_significant_first = header[byte_order] == 1;
    // Blue comes first, to match OpenCV's channel order.
    const std::uint32_t masks[3] = {header[blue_mask], header[green_mask], header[red_mask]};
    cv::Mat image(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned char* p = bytes + start + y * line + x * per_pixel;
            std::uint32_t pixel = 0;
            // The bytes 11 22 33 (hex) become 0x112233 with the most significant first and
            // 0x332211 otherwise. In the second case a mask of 0xff00 then picks out 0x22.
            for (std::size_t b = 0; b < per_pixel; ++b)
                pixel |= std::uint32_t(p[b]) << (8 * (most_significant_first ? per_pixel - 1 - b : b));
            auto& out = image.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x));
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((pixel & masks[c]) >> lowestBit(masks[c]));
        }
    return image;
}

} // namespace e2e
