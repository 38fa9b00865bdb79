#include "replicas/png_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <libdeflate.h>

#include "replicas/sanitizer_ranges.h"

namespace replicas {

namespace {

// Far below what imread itself takes (a million pixels a side, 2^30 in all):
// larger images are left to its limits and its messages.
constexpr std::uint32_t max_side = 16384;
constexpr std::uint64_t max_pixels = std::uint64_t(1) << 26;

// libpng warns of a chunk longer than this (its default limit of memory for
// one chunk), IDATs excepted up to about the size of the rows they hold:
// such files are left to it.
constexpr std::uint32_t libpng_chunk_limit = 8000000;

// Deflate's densest code spends two bits on a 258-byte match: no stream
// inflates to more than 1032 times its size.
constexpr std::size_t max_inflation = 1032;

// A thread keeps room this large for the next image; beyond it, an odd huge
// image does not hold its memory for the rest of the run.
constexpr std::size_t kept_room = std::size_t(32) << 20;

constexpr std::uint32_t chunkType(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           std::uint32_t(bytes[3]);
}

struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0; // samples of a pixel in the file: 1 grey, 3 RGB, 4 RGBA

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(channels); }
    // Each row after its filter byte.
    std::size_t rowsSize() const { return (rowBytes() + 1) * height; }
};

struct Chunk {
    std::uint32_t type = 0;
    const unsigned char* body = nullptr;
    std::uint32_t length = 0;
};

struct PngLayout {
    ImageHeader header;
    std::vector<Chunk> image_data; // the IDATs, in order
    std::size_t image_data_size = 0;
};

// The chunk at `at` when it lies within the file and its CRC is right;
// moves `at` past it.
std::optional<Chunk> readChunk(const unsigned char* data, std::size_t size, std::size_t& at)
{
    if (size - at < 12)
        return std::nullopt;
    const std::uint32_t length = bigEndian32(data + at);
    if (length > size - at - 12)
        return std::nullopt;
    const unsigned char* type = data + at + 4;
    if (libdeflate_crc32(0, type, 4 + std::size_t(length)) != bigEndian32(type + 4 + length))
        return std::nullopt;
    at += 12 + std::size_t(length);
    return Chunk{bigEndian32(type), type + 4, length};
}

std::optional<ImageHeader> readHeader(const Chunk& chunk)
{
    if (chunk.type != chunkType("IHDR") || chunk.length != 13)
        return std::nullopt;
    const unsigned char* body = chunk.body;
    ImageHeader header;
    header.width = bigEndian32(body);
    header.height = bigEndian32(body + 4);
    const int bit_depth = body[8], colour_type = body[9];
    const int compression = body[10], filtering = body[11], interlace = body[12];
    switch (colour_type) {
    case 0: header.channels = 1; break;
    case 2: header.channels = 3; break;
    case 6: header.channels = 4; break;
    default: return std::nullopt; // palette, grey with alpha, or no type at all
    }
    if (header.width == 0 || header.height == 0 || header.width > max_side || header.height > max_side ||
        std::uint64_t(header.width) * header.height > max_pixels)
        return std::nullopt;
    if (bit_depth != 8 || compression != 0 || filtering != 0 || interlace != 0)
        return std::nullopt;
    return header;
}

// Chunks that libpng reads as notes beside the image: they never change a
// pixel, and a damaged one makes libpng warn, not fail.
bool isMetadata(std::uint32_t type)
{
    return type == chunkType("tEXt") || type == chunkType("zTXt") || type == chunkType("iTXt") ||
           type == chunkType("tIME") || type == chunkType("pHYs");
}

// The chunks of a file of the plain kind; nothing for any other file.
std::optional<PngLayout> readLayout(const unsigned char* data, std::size_t size)
{
    if (!hasPngSignature(data, size))
        return std::nullopt;
    std::size_t at = png_signature_size;
    const auto first = readChunk(data, size, at);
    if (!first)
        return std::nullopt;
    const auto header = readHeader(*first);
    if (!header)
        return std::nullopt;
    PngLayout layout;
    layout.header = *header;
    enum class ImageData { to_come, coming, done } image_data = ImageData::to_come;
    for (;;) {
        const auto chunk = readChunk(data, size, at);
        if (!chunk)
            return std::nullopt;
        if (chunk->type == chunkType("IDAT")) {
            if (image_data == ImageData::done ||
                chunk->length > std::max<std::size_t>(libpng_chunk_limit, layout.header.rowsSize()))
                return std::nullopt;
            image_data = ImageData::coming;
            layout.image_data.push_back(*chunk);
            layout.image_data_size += chunk->length;
        } else if (chunk->type == chunkType("IEND")) {
            if (image_data == ImageData::to_come || chunk->length != 0 || at != size)
                return std::nullopt;
            return layout;
        } else if (isMetadata(chunk->type) && chunk->length <= libpng_chunk_limit) {
            if (image_data == ImageData::coming)
                image_data = ImageData::done;
        } else {
            return std::nullopt;
        }
    }
}

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// What a thread keeps from one image to the next, so that a frame does not
// take a megabyte of fresh memory for its rows.
struct Workspace {
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor{libdeflate_alloc_decompressor()};
    std::vector<unsigned char> stream; // the IDATs' bytes joined, when there are several
    std::vector<unsigned char> rows;   // the inflated rows, each after its filter byte

    void letGoOfHugeRoom()
    {
        if (stream.capacity() > kept_room)
            std::vector<unsigned char>().swap(stream);
        if (rows.capacity() > kept_room)
            std::vector<unsigned char>().swap(rows);
    }
};

Workspace& threadWorkspace()
{
    thread_local Workspace workspace;
    return workspace;
}

// libpng has zlib inflate with the window that the stream's header declares,
// and zlib refuses a match reaching further back; libdeflate does not check.
// A window that holds all the rows leaves no match to reach further.
bool windowHoldsEveryMatch(unsigned char compression_info, std::size_t rows_size)
{
    const int window_bits = (compression_info >> 4) + 8;
    return window_bits >= 15 || rows_size <= (std::size_t(1) << window_bits);
}

// The IDATs' zlib stream, without a copy when there is one IDAT.
const unsigned char* joinImageData(const PngLayout& layout, Workspace& space)
{
    if (layout.image_data.size() == 1)
        return layout.image_data.front().body;
    space.stream.resize(layout.image_data_size);
    unsigned char* next = space.stream.data();
    for (const Chunk& chunk : layout.image_data) {
        std::memcpy(next, chunk.body, chunk.length);
        next += chunk.length;
    }
    return space.stream.data();
}

// Inflates the IDATs into space.rows: true when the zlib stream, checksum
// and all, takes up every IDAT byte and gives exactly the image's rows.
bool inflateRows(const PngLayout& layout, Workspace& space)
{
    const std::size_t rows_size = layout.header.rowsSize();
    const std::size_t stream_size = layout.image_data_size;
    // Checked first, so that a small file promising a huge image takes no
    // memory for it.
    if (stream_size < 2 || rows_size / max_inflation > stream_size || !space.decompressor)
        return false;
    const unsigned char* stream = joinImageData(layout, space);
    if (!windowHoldsEveryMatch(stream[0], rows_size))
        return false;
    space.rows.resize(rows_size);
    std::size_t stream_used = 0, rows_made = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        space.decompressor.get(), stream, stream_size, space.rows.data(), rows_size, &stream_used, &rows_made);
    return result == LIBDEFLATE_SUCCESS && stream_used == stream_size && rows_made == rows_size;
}

int paethPredictor(int left, int above, int upper_left)
{
    const int estimate = left + above - upper_left;
    const int to_left = std::abs(estimate - left);
    const int to_above = std::abs(estimate - above);
    const int to_upper_left = std::abs(estimate - upper_left);
    if (to_left <= to_above && to_left <= to_upper_left)
        return left;
    return to_above <= to_upper_left ? above : upper_left;
}

// Which of the file's samples of a pixel gives its channel c of B, G, R.
template <int channels>
constexpr int sampleOf(int c)
{
    return channels == 1 ? 0 : 2 - c;
}

// Undoes one row's filter and writes it as BGR. Each channel is predicted
// from the same channel of its neighbours (left, above, upper left), so the
// row above is read from the image already written, in BGR, and an alpha
// channel, which no colour depends on, is never unfiltered at all.
template <int channels, typename Predictor>
void unfilterPixels(const unsigned char* filtered, const unsigned char* above, unsigned char* row,
                    std::size_t width, Predictor predict)
{
    unsigned char left[3] = {0, 0, 0};
    unsigned char upper_left[3] = {0, 0, 0};
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned char* samples = filtered + x * channels;
        for (int c = 0; c < 3; ++c) {
            const unsigned char value =
                static_cast<unsigned char>(samples[sampleOf<channels>(c)] + predict(left[c], above[c], upper_left[c]));
            row[c] = value;
            left[c] = value;
            upper_left[c] = above[c];
        }
        above += 3;
        row += 3;
    }
}

template <int channels>
bool unfilterRow(unsigned char filter, const unsigned char* filtered, const unsigned char* above,
                 unsigned char* row, std::size_t width)
{
    switch (filter) {
    case 0:
        unfilterPixels<channels>(filtered, above, row, width, [](int, int, int) { return 0; });
        return true;
    case 1:
        unfilterPixels<channels>(filtered, above, row, width, [](int left, int, int) { return left; });
        return true;
    case 2:
        unfilterPixels<channels>(filtered, above, row, width, [](int, int up, int) { return up; });
        return true;
    case 3:
        unfilterPixels<channels>(filtered, above, row, width,
                                 [](int left, int up, int) { return (left + up) >> 1; });
        return true;
    case 4:
        unfilterPixels<channels>(filtered, above, row, width, paethPredictor);
        return true;
    default:
        return false; // libpng fails on any other filter
    }
}

template <int channels>
bool unfilterImage(const unsigned char* rows, cv::Mat& image)
{
    const std::size_t width = static_cast<std::size_t>(image.cols);
    const std::size_t filtered_size = width * channels;
    const std::vector<unsigned char> zero_row(width * 3, 0); // above the first row
    const unsigned char* above = zero_row.data();
    for (int y = 0; y < image.rows; ++y) {
        const unsigned char* line = rows + static_cast<std::size_t>(y) * (filtered_size + 1);
        unsigned char* row = image.ptr<unsigned char>(y);
        if (!unfilterRow<channels>(line[0], line + 1, above, row, width))
            return false;
        above = row;
    }
    return true;
}

bool unfilterImage(int channels, const unsigned char* rows, cv::Mat& image)
{
    switch (channels) {
    case 1: return unfilterImage<1>(rows, image);
    case 3: return unfilterImage<3>(rows, image);
    default: return unfilterImage<4>(rows, image);
    }
}

bool decode(const unsigned char* data, std::size_t size, Workspace& space, cv::Mat& image)
{
    const auto layout = readLayout(data, size);
    if (!layout || !inflateRows(*layout, space))
        return false;
    cv::Mat decoded(static_cast<int>(layout->header.height), static_cast<int>(layout->header.width), CV_8UC3);
    if (!unfilterImage(layout->header.channels, space.rows.data(), decoded))
        return false;
    // Whole ranges for ThreadSanitizer (sanitizer_ranges.h).
    noteRead(data, size);
    noteWrite(decoded);
    image = std::move(decoded);
    return true;
}

} // namespace

// The sizes taken here lie far below these settings' defaults, not below
// whatever they are set to.
bool imreadLimitsSet()
{
    return std::getenv("OPENCV_IO_MAX_IMAGE_WIDTH") != nullptr ||
           std::getenv("OPENCV_IO_MAX_IMAGE_HEIGHT") != nullptr ||
           std::getenv("OPENCV_IO_MAX_IMAGE_PIXELS") != nullptr;
}

bool hasPngSignature(const unsigned char* data, std::size_t size)
{
    static const unsigned char signature[png_signature_size] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= png_signature_size && std::memcmp(data, signature, png_signature_size) == 0;
}

bool decodePngFast(const unsigned char* data, std::size_t size, cv::Mat& image)
{
    if (data == nullptr || imreadLimitsSet())
        return false;
    try {
        Workspace& space = threadWorkspace();
        const bool decoded = decode(data, size, space, image);
        space.letGoOfHugeRoom();
        return decoded;
    } catch (const std::exception&) {
        return false; // out of memory: imread may fare better, or says so
    }
}

} // namespace replicas
