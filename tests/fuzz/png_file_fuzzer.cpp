// The two PNG paths of the frames against cv::imdecode, which decodes a PNG
// file in memory as cv::imread decodes it on disk: the fast path, and
// libpng's for what the fast path declines. Declining, or leaving a file to
// imread, is always allowed; an image either path gives where imdecode gives
// none, or with other pixels, is a finding, as is a file libpng's path calls
// unreadable that imdecode reads, and any crash or read out of bounds.
//
// The first byte says how the rest becomes a file, so that changed bytes
// reach past the checks that would stop nearly all of them:
//   0  the rest is the file as it is;
//   1  the rest is the file with every chunk's CRC made right;
//   2  a header (width, height, colour type, compression level: a byte each)
//      and then the filtered rows, which are compressed into one IDAT of an
//      otherwise right file: any filter byte, any number of rows.
// Mutating an inflated stream that still passes its checksum is all but
// impossible, so libdeflate's leniency with a few invalid deflate codes
// (replicas/png_file.h) is out of this target's reach.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/png_writer.h"
#include "fuzz_support.h"
#include "replicas/png_file.h"
#include "replicas/png_library.h"

namespace {

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::string withRightCrcs(std::string file)
{
    std::size_t at = testutil::pngSignature().size();
    while (at + 12 <= file.size()) {
        const std::uint32_t length = bigEndian32(file, at);
        if (length > file.size() - at - 12)
            break;
        const std::string chunk = testutil::pngChunk(file.substr(at + 4, 4), file.substr(at + 8, length));
        file.replace(at, chunk.size(), chunk);
        at += chunk.size();
    }
    return file;
}

std::string fileOfRows(const std::string& input)
{
    if (input.size() < 4)
        return "";
    static const int colour_types[] = {0, 2, 6, 3, 4};
    const std::uint32_t width = 1 + std::uint8_t(input[0]) % 40;
    const std::uint32_t height = 1 + std::uint8_t(input[1]) % 40;
    const int colour_type = colour_types[std::uint8_t(input[2]) % 5];
    const int level = std::uint8_t(input[3]) % 13;
    const std::string header = testutil::bigEndian32(width) + testutil::bigEndian32(height) +
                               std::string{8, char(colour_type), 0, 0, 0};
    return testutil::pngFile({testutil::pngChunk("IHDR", header),
                              testutil::pngChunk("IDAT", testutil::zlibStream(input.substr(4), level)),
                              testutil::endChunk()});
}

std::string fileOf(const std::string& input)
{
    if (input.empty())
        return "";
    const std::string rest = input.substr(1);
    switch (std::uint8_t(input[0]) % 3) {
    case 0: return rest;
    case 1: return withRightCrcs(rest);
    default: return fileOfRows(rest);
    }
}

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols * a.channels(); ++x)
            if (a.ptr<unsigned char>(y)[x] != b.ptr<unsigned char>(y)[x])
                return false;
    return true;
}

std::uint64_t bigEndian32(const std::vector<unsigned char>& file, std::size_t at)
{
    return std::uint64_t(file[at]) << 24 | std::uint64_t(file[at + 1]) << 16 | std::uint64_t(file[at + 2]) << 8 |
           file[at + 3];
}

// Whether the file makes imdecode allocate far more than it holds: an image
// larger than a few million pixels (both decoders allocate what the header
// declares before they read a row), or a chunk longer than a megabyte
// (libpng allocates a text chunk's declared length before it reads it).
// Many of either in a row would take the fuzzer's memory for no gain, as
// the paths they take are those of small images and short chunks.
bool declaresTooMuch(const std::vector<unsigned char>& file)
{
    if (file.size() >= 24 && bigEndian32(file, 16) * bigEndian32(file, 20) > (std::uint64_t(1) << 22))
        return true;
    for (std::size_t at = replicas::png_signature_size; at + 8 <= file.size(); at += 12 + bigEndian32(file, at))
        if (bigEndian32(file, at) > (std::uint64_t(1) << 20))
            return true;
    return false;
}

cv::Mat imdecoded(const std::vector<unsigned char>& file)
{
    try {
        return cv::imdecode(file, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = fileOf(fuzz::text(data, size));
    // Exactly the file's bytes, so that a read past them is reported.
    const std::vector<unsigned char> exact(file.begin(), file.end());
    cv::Mat fast;
    if (replicas::decodePngFast(exact.data(), exact.size(), fast)) {
        const cv::Mat expected = imdecoded(exact);
        if (expected.empty())
            fuzz::fail("the fast path decoded a file that imread refuses");
        if (!sameImage(fast, expected))
            fuzz::fail("the fast path's pixels differ from imread's");
        return 0;
    }
    if (declaresTooMuch(exact))
        return 0;
    cv::Mat decoded;
    std::string warning;
    switch (replicas::decodePngWithLibpng(exact.data(), exact.size(), decoded, warning)) {
    case replicas::LibpngDecoding::decoded: {
        const cv::Mat expected = imdecoded(exact);
        if (expected.empty())
            fuzz::fail("the libpng path decoded a file that imread refuses");
        if (!sameImage(decoded, expected))
            fuzz::fail("the libpng path's pixels differ from imread's");
        break;
    }
    case replicas::LibpngDecoding::unreadable:
        if (!imdecoded(exact).empty())
            fuzz::fail("the libpng path gave up on a file that imread reads");
        break;
    case replicas::LibpngDecoding::left_to_imread:
        break;
    }
    return 0;
}
