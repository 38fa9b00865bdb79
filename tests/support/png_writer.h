#pragma once

// PNG files put together chunk by chunk, so that a test chooses what an
// encoder such as cv::imwrite chooses for it: each row's filter, the
// compression, how the stream is cut into IDATs and which other chunks
// stand around them. Every chunk gets its right CRC; a test that wants a
// wrong one edits the bytes afterwards.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <libdeflate.h>

namespace testutil {

inline std::string bigEndian32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string pngChunk(const std::string& type, const std::string& body)
{
    const std::string typed = type + body;
    return bigEndian32(static_cast<std::uint32_t>(body.size())) + typed +
           bigEndian32(libdeflate_crc32(0, typed.data(), typed.size()));
}

inline const std::string& pngSignature()
{
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    return signature;
}

// Samples a pixel has in a file of the colour type: grey, -, RGB, palette
// index, grey and alpha, -, RGBA.
inline int samplesOf(int colour_type)
{
    static const int samples[] = {1, 0, 3, 1, 2, 0, 4};
    return colour_type >= 0 && colour_type <= 6 ? samples[colour_type] : 1;
}

struct PngImage {
    std::uint32_t width = 7;
    std::uint32_t height = 5;
    int colour_type = 2;
    int bit_depth = 8;
    int interlace = 0;
    // The rows' bytes as they are before filtering, row after row; from
    // randomRows() unless a test sets them.
    std::string rows;

    std::size_t rowBytes() const { return (std::size_t(width) * samplesOf(colour_type) * bit_depth + 7) / 8; }
    // How far back the filters look for "left": a whole pixel, or a byte.
    std::size_t filterDistance() const
    {
        const std::size_t bits = std::size_t(samplesOf(colour_type)) * bit_depth;
        return bits < 8 ? 1 : bits / 8;
    }

    PngImage& randomRows(unsigned seed, int palette_size = 0)
    {
        std::mt19937 random(seed);
        rows.resize(rowBytes() * height);
        for (char& byte : rows)
            byte = char(palette_size > 0 ? random() % palette_size : random() % 256);
        return *this;
    }

    std::string headerChunk() const
    {
        return pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) +
                                    std::string{char(bit_depth), char(colour_type), 0, 0, char(interlace)});
    }
};

inline int paethOf(int left, int above, int upper_left)
{
    const int estimate = left + above - upper_left;
    const int a = std::abs(estimate - left), b = std::abs(estimate - above), c = std::abs(estimate - upper_left);
    return a <= b && a <= c ? left : b <= c ? above : upper_left;
}

// The rows as a PNG encoder hands them to zlib: each after its filter byte,
// filtered with the type filter_of_row(y) gives, 0 to 4 (any other number
// is written as it is, its row left unfiltered).
inline std::string filteredRows(const PngImage& image, const std::function<int(std::uint32_t)>& filter_of_row)
{
    const std::size_t row_bytes = image.rowBytes(), distance = image.filterDistance();
    std::string filtered;
    const std::string zero_row(row_bytes, '\0');
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image.rows.data() + y * row_bytes);
        const auto* above = y == 0 ? reinterpret_cast<const unsigned char*>(zero_row.data()) : row - row_bytes;
        const int filter = filter_of_row(y);
        filtered += char(filter);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const int left = i >= distance ? row[i - distance] : 0;
            const int upper_left = i >= distance ? above[i - distance] : 0;
            int prediction = 0;
            switch (filter) {
            case 1: prediction = left; break;
            case 2: prediction = above[i]; break;
            case 3: prediction = (left + above[i]) >> 1; break;
            case 4: prediction = paethOf(left, above[i], upper_left); break;
            default: break;
            }
            filtered += char(row[i] - prediction);
        }
    }
    return filtered;
}

// A zlib stream made by libdeflate at a level from 0 (stored blocks only) to 12.
inline std::string zlibStream(const std::string& data, int level)
{
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!compressor)
        throw std::invalid_argument("no libdeflate compressor at level " + std::to_string(level));
    std::string stream(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
    stream.resize(
        libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), stream.data(), stream.size()));
    return stream;
}

// The stream in IDATs of `piece` bytes each (the last one shorter), or in
// one IDAT when piece is 0.
inline std::string imageDataChunks(const std::string& stream, std::size_t piece = 0)
{
    if (piece == 0)
        return pngChunk("IDAT", stream);
    std::string chunks;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        chunks += pngChunk("IDAT", stream.substr(at, piece));
    return chunks;
}

inline std::string pngFile(const std::vector<std::string>& chunks)
{
    std::string file = pngSignature();
    for (const auto& chunk : chunks)
        file += chunk;
    return file;
}

inline std::string endChunk()
{
    return pngChunk("IEND", "");
}

// The plainest whole file of an image: mixed filters, one IDAT.
inline std::string plainPngFile(const PngImage& image, int level = 6)
{
    const auto mixed = [](std::uint32_t y) { return int(y % 5); };
    return pngFile({image.headerChunk(), imageDataChunks(zlibStream(filteredRows(image, mixed), level)), endChunk()});
}

// The PNG file with a colour profile that is no ICC profile right after its
// header, CRC and zlib stream right: libpng warns of it (and imread then
// writes "libpng warning: iCCP: ..." on standard error) but decodes the
// pixels as they were.
inline std::string withBadColourProfile(std::string file)
{
    const std::string profile =
        pngChunk("iCCP", std::string("camera\0\0", 8) + zlibStream(std::string(300, 'x'), 6));
    return file.insert(pngSignature().size() + 25, profile);
}

} // namespace testutil
