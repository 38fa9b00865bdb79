// The fast PNG path gives cv::imread's pixels, byte for byte, for every file
// it takes: the sample clip's frames, cv::imwrite's files of every colour
// type, compression and strategy, and files built here with each filter,
// compression level, cut of the stream and kind of metadata. Every other
// file, damaged or merely of another kind, it declines without a crash, and
// reading the file then gives what imread gives, as it did before.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/environment.h"
#include "../support/png_files.h"
#include "../support/png_writer.h"
#include "replicas/image_reading.h"
#include "replicas/png_file.h"

namespace fs = boost::filesystem;
using testutil::PngImage;

namespace {

// PNG bytes travel through these tests as std::string: a case builds or loads a file, decodeFast
// hands it to replicas::decodePngFast, and the resulting cv::Mat is set against imread's for the
// same bytes. Three tables feed the parameterised tests: images encoded by OpenCV, files put
// together chunk by chunk, and files the decoder must refuse. The refused ones are also read
// through replicas::readImageFile, to check what a caller ends up with. Many of these start from
// one shared 7x5 image and alter one thing, so a failure points at that alteration. Pixels come
// from fixed seeds, and theRNG is reset before OpenCV's images are drawn.
std::string fileContent(const std::string& path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // cannot be opened yields an empty string, which the sample test then reports as declined.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes from a buffer of exactly the file's size, so that a read past its
// end is a read past the allocation (which the sanitizer build reports).
bool decodeFast(const std::string& file, cv::Mat& image)
{
    // The string itself would not do as the buffer: it keeps a zero byte after its last character,
    // so reading one byte too far would go unnoticed. An empty file gives size 0 and a data
    // pointer that may be null.
    const std::vector<unsigned char> exact(file.begin(), file.end());
    return replicas::decodePngFast(exact.data(), exact.size(), image);
}

// Size and type are compared first because cv::norm raises an error on matrices that differ in
// either. NORM_INF is the largest difference between two values, so for 8-bit images it is 0
// exactly when the bytes agree.
testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected)
{
    if (actual.size() != expected.size() || actual.type() != expected.type())
        return testing::AssertionFailure() << "got " << actual.cols << "x" << actual.rows << " of type "
                                           << actual.type() << ", expected " << expected.cols << "x"
                                           << expected.rows << " of type " << expected.type();
    // OpenCV's comparison first: a walk over every byte in this unoptimised
    // code took most of a sanitized run of the sample's frames.
    if (cv::norm(actual.reshape(1), expected.reshape(1), cv::NORM_INF) == 0)
        return testing::AssertionSuccess();
    // Reached only after the norm has found a difference; the walk is there to name the first
    // differing byte and its row in the failure message.
    for (int y = 0; y < actual.rows; ++y)
        for (int x = 0; x < actual.cols * actual.channels(); ++x)
            if (actual.ptr<unsigned char>(y)[x] != expected.ptr<unsigned char>(y)[x])
                return testing::AssertionFailure() << "byte " << x << " of row " << y << " differs";
    return testing::AssertionSuccess();
}

// The BGR image an 8-bit grey, RGB or RGBA image's rows hold.
cv::Mat bgrOfRows(const PngImage& image)
{
    // One, three or four bytes a pixel for colour types 0, 2 and 6. The rows must be unfiltered
    // and of bit depth 8, as a pixel is read here as that many whole bytes.
    const int samples = testutil::samplesOf(image.colour_type);
    cv::Mat bgr(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            // Rows lie one after another without filter bytes. In a 9-pixel RGB image a row is 27
            // bytes, so the pixel at x = 2, y = 1 starts at 27 + 6 = 33.
            const auto* pixel =
                reinterpret_cast<const unsigned char*>(image.rows.data()) + y * image.rowBytes() + x * samples;
            // Grey is repeated in the three channels, and the red-first order of PNG is turned
            // into OpenCV's blue-first one. A fourth sample, the alpha, is dropped without
            // blending.
            bgr.at<cv::Vec3b>(y, x) = samples == 1 ? cv::Vec3b(pixel[0], pixel[0], pixel[0])
                                                   : cv::Vec3b(pixel[2], pixel[1], pixel[0]);
        }
    return bgr;
}

// The imread called without cv:: in these tests takes a file's bytes, whereas cv::imread takes a
// path.
class PngFileTest : public testutil::PngFilesTest {
protected:
    // Taken by the fast path, with imread's pixels.
    void expectDecodedAsImreadDoes(const std::string& content) const
    {
        // An ASSERT that fails in this helper returns from the helper alone, and the calling test
        // goes on. A caller with further steps has to check for itself, as BuiltPngTest does by
        // decoding again.
        cv::Mat fast;
        ASSERT_TRUE(decodeFast(content, fast)) << "declined";
        const cv::Mat expected = imread(content);
        // A file that the fast path takes and imread refuses is a failure too, reported here
        // rather than as a difference in size.
        ASSERT_FALSE(expected.empty()) << "imread decodes no image";
        EXPECT_TRUE(sameImage(fast, expected));
    }
};

TEST_F(PngFileTest, EverySampleFrameDecodesFastAsImreadDecodesIt)
{
    // The files are gathered first so that a directory without frames can be told from one whose
    // frames all pass. Only the directory itself is searched, and the extension must be exactly
    // ".png".
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(ORVANE_SAMPLE_FRAMES))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path().string());
    // Without this the loop below would run zero times and the test would pass having decoded
    // nothing.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        cv::Mat fast;
        // A declined frame ends the test at once, while a frame with wrong pixels is reported and
        // the next one is still tried.
        ASSERT_TRUE(decodeFast(fileContent(file), fast)) << "declined";
        EXPECT_TRUE(sameImage(fast, cv::imread(file, cv::IMREAD_COLOR)));
    }
}

// cv::imwrite's files, which libpng's own writer filters as it sees fit.
struct WrittenCase {
    int width;
    int height;
    // 1, 3 or 4, which OpenCV writes as grey, RGB and RGBA.
    int channels;
    int compression;
    // One of cv::IMWRITE_PNG_STRATEGY_*, used also as an index into the names in name(), whose
    // order must therefore follow the constants' values 0 to 4.
    int strategy;
    bool smooth; // gradients, which the filters predict, or noise, which they do not

    // GoogleTest wants parameter names that are unique and made of letters, digits and
    // underscores. All six fields go into the name, so two cases clash only if they are equal:
    // 17x13 pixels, 3 channels, level 6, strategy 1 and smooth give
    // "17x13_3channels_level6FilteredSmooth".
    std::string name() const
    {
        static const char* strategies[] = {"Default", "Filtered", "Huffman", "Rle", "Fixed"};
        return std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(channels) +
               "channels_level" + std::to_string(compression) + strategies[strategy] + (smooth ? "Smooth" : "Noise");
    }

    cv::Mat image() const
    {
        cv::Mat image(height, width, CV_8UC(channels));
        // The upper bound is exclusive: noise spans 0 to 255, and the smooth image starts from 0
        // to 7. The ramp added next is the same for a pixel's channels and wraps at 256, so at y =
        // 100 and pixel 50 it adds 350, which is 94. The values come from cv::theRNG(), so a
        // second call gives another image unless the state is set again.
        cv::randu(image, 0, smooth ? 8 : 256);
        if (smooth)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * channels; ++x)
                    image.ptr<unsigned char>(y)[x] += static_cast<unsigned char>(3 * y + x / channels);
        return image;
    }
};

// Names the case in the test output, which would otherwise dump its bytes.
void PrintTo(const WrittenCase& test, std::ostream* out) { *out << test.name(); }

// Every combination is made: 6 sizes, 3 channel counts, 6 settings, smooth or not, 216 cases in
// all. A new entry in any of the lists multiplies the number of tests.
std::vector<WrittenCase> writtenCases()
{
    // The sizes include a single pixel, a single row and a single column, where a filter has no
    // pixel to the left or no row above to predict from.
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {3, 1}, {1, 3}, {3, 1000}, {1000, 3}, {17, 13}};
    // Pairs of compression level and strategy. Level 0 makes zlib store the rows uncompressed; the
    // Huffman-only, run-length and fixed-code strategies lead to other kinds of deflate data than
    // the default does.
    const std::vector<std::pair<int, int>> settings = {{0, cv::IMWRITE_PNG_STRATEGY_DEFAULT},
                                                       {1, cv::IMWRITE_PNG_STRATEGY_DEFAULT},
                                                       {6, cv::IMWRITE_PNG_STRATEGY_FILTERED},
                                                       {9, cv::IMWRITE_PNG_STRATEGY_HUFFMAN_ONLY},
                                                       {3, cv::IMWRITE_PNG_STRATEGY_RLE},
                                                       {5, cv::IMWRITE_PNG_STRATEGY_FIXED}};
    std::vector<WrittenCase> cases;
    for (const auto& [width, height] : sizes)
        for (const int channels : {1, 3, 4})
            for (const auto& [compression, strategy] : settings)
                for (const bool smooth : {false, true})
                    cases.push_back({width, height, channels, compression, strategy, smooth});
    return cases;
}

// The first base gives the test the fixture's helpers, the second gives it GetParam().
class WrittenPngTest : public PngFileTest, public testing::WithParamInterface<WrittenCase> {};

TEST_P(WrittenPngTest, DecodesFastAsImreadDecodesIt)
{
    const WrittenCase& written = GetParam();
    std::vector<unsigned char> encoded;
    // The generator is shared by whatever runs on this thread. Setting its state before image()
    // draws from it makes a case's pixels the same whether the test runs alone or after others.
    cv::theRNG().state = 7;
    ASSERT_TRUE(cv::imencode(".png", written.image(), encoded,
                             {cv::IMWRITE_PNG_COMPRESSION, written.compression, cv::IMWRITE_PNG_STRATEGY,
                              written.strategy}));
    expectDecodedAsImreadDoes(std::string(encoded.begin(), encoded.end()));
}

INSTANTIATE_TEST_SUITE_P(Imwrite, WrittenPngTest, testing::ValuesIn(writtenCases()),
                         [](const testing::TestParamInfo<WrittenCase>& info) { return info.param.name(); });

// Files built here: each filter on its own and mixed, every compression
// level's kind of blocks, the stream cut into IDATs anywhere, metadata
// before and after the image data.
struct BuiltCase {
    std::string name;
    PngImage image;
    // Takes a row's number, from 0, and returns the filter type for it, 0 to 4 in these tables.
    std::function<int(std::uint32_t)> filter_of_row;
    int level;
    std::size_t idat_piece;
    // Whole chunks with length, type and CRC, as pngChunk makes them. They go between the header
    // and the first IDAT in the order given; those of after_data go between the last IDAT and
    // IEND.
    std::vector<std::string> before_data;
    std::vector<std::string> after_data;

    // The parameters bear the fields' names. In the initialisers the name outside the parentheses
    // is the field and the one inside is the parameter, but in the constructor's body a bare name
    // would mean the parameter, already moved from.
    BuiltCase(std::string name, PngImage image, std::function<int(std::uint32_t)> filter_of_row, int level = 6,
              std::size_t idat_piece = 0, std::vector<std::string> before_data = {},
              std::vector<std::string> after_data = {})
        : name(std::move(name)), image(std::move(image)), filter_of_row(std::move(filter_of_row)), level(level),
          idat_piece(idat_piece), before_data(std::move(before_data)), after_data(std::move(after_data))
    {
    }

    std::string file() const
    {
        std::vector<std::string> chunks = {image.headerChunk()};
        chunks.insert(chunks.end(), before_data.begin(), before_data.end());
        // The order is fixed: rows are filtered, the filtered bytes compressed, and the stream
        // then cut. The cuts thus fall wherever the byte count puts them, regardless of rows or
        // deflate blocks.
        chunks.push_back(testutil::imageDataChunks(
            testutil::zlibStream(testutil::filteredRows(image, filter_of_row), level), idat_piece));
        chunks.insert(chunks.end(), after_data.begin(), after_data.end());
        chunks.push_back(testutil::endChunk());
        return testutil::pngFile(chunks);
    }
};

// Names the case in the test output, which would otherwise dump its bytes.
void PrintTo(const BuiltCase& test, std::ostream* out) { *out << test.name; }

PngImage randomImage(std::uint32_t width, std::uint32_t height, int colour_type, unsigned seed)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.colour_type = colour_type;
    // Comes last, because the number of random bytes follows from the width, height and colour
    // type set above.
    image.randomRows(seed);
    return image;
}

std::function<int(std::uint32_t)> onlyFilter(int filter)
{
    // The filter is captured by value, since the function returned outlives this call.
    return [filter](std::uint32_t) { return filter; };
}

int mixedFilters(std::uint32_t y)
{
    // Rows 0 to 4 get filters 1, 4, 2, 0 and 3, and then the sequence repeats. An image of five
    // rows or more therefore uses every filter, and each filter meets a row above it that was
    // filtered in another way.
    return static_cast<int>((y * 3 + 1) % 5);
}

std::vector<BuiltCase> builtCases()
{
    // Indexed by PNG's filter type, so the order matters.
    static const char* filter_names[] = {"None", "Sub", "Up", "Average", "Paeth"};
    static const std::pair<int, const char*> colours[] = {{0, "Grey"}, {2, "Rgb"}, {6, "Rgba"}};
    std::vector<BuiltCase> cases;
    // Counted up for each case so that no two share their random bytes. A case put in the middle
    // shifts the seeds, and so the pixels, of those after it.
    unsigned seed = 1;
    for (const auto& [colour_type, colour] : colours) {
        // With one filter throughout, Up, Average and Paeth also apply to the first row, which has
        // nothing above it; the format counts the missing neighbours as zero.
        for (int filter = 0; filter <= 4; ++filter)
            cases.push_back({std::string(colour) + filter_names[filter], randomImage(9, 6, colour_type, seed++),
                             onlyFilter(filter)});
        for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {1, 7}, {2, 3}, {31, 17}})
            cases.push_back({std::string(colour) + "Mixed" + std::to_string(width) + "x" + std::to_string(height),
                             randomImage(width, height, colour_type, seed++), mixedFilters});
    }
    // Wide rows, where the filters run long.
    cases.push_back({"RgbPaeth720x9", randomImage(720, 9, 2, seed++), onlyFilter(4)});
    // A row here is 2884 bytes, 4 more than a multiple of 16, while the RGB row above is 2160,
    // exactly 135 times 16. Code that unfilters in blocks of 16 would have to get the remainder
    // right as well.
    cases.push_back({"RgbaAverage721x5", randomImage(721, 5, 6, seed++), onlyFilter(3)});
    // Stored blocks only, the fastest and the densest libdeflate makes.
    for (const int level : {0, 1, 12})
        cases.push_back({"RgbLevel" + std::to_string(level), randomImage(33, 21, 2, seed++), mixedFilters, level});
    // With one byte to an IDAT, even zlib's two header bytes and its four checksum bytes lie in
    // different chunks.
    for (const std::size_t piece : {1, 7, 100})
        cases.push_back({"RgbIdatsOf" + std::to_string(piece) + "Bytes", randomImage(33, 21, 2, seed++),
                         mixedFilters, 6, piece});
    // The literals hold zero bytes, at the first of which a std::string made without a length
    // would stop. The number after each must be changed with its text: "Title", a zero and "A
    // frame" are 5 + 1 + 7 = 13.
    cases.push_back({"RgbMetadataBefore", randomImage(12, 10, 2, seed++), mixedFilters, 6, 0,
                     {testutil::pngChunk("tEXt", std::string("Title\0A frame", 13)),
                      testutil::pngChunk("zTXt", std::string("Comment\0\0", 9) + testutil::zlibStream("many words", 6)),
                      testutil::pngChunk("iTXt", std::string("Author\0\0\0en\0Autor\0Someone", 25)),
                      testutil::pngChunk("tIME", std::string("\x07\xea\x0c\x1e\x13\x18\x00", 7)),
                      testutil::pngChunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9))}});
    // The 130 filtered bytes are random and hardly shrink, so pieces of 40 give several IDATs, and
    // the metadata follows the last of them.
    cases.push_back({"GreyMetadataAfter", randomImage(12, 10, 0, seed++), mixedFilters, 6, 40, {},
                     {testutil::pngChunk("tEXt", std::string("Software\0orvane", 15)),
                      testutil::pngChunk("tIME", std::string("\x07\xea\x0c\x1e\x13\x18\x00", 7))}});
    return cases;
}

class BuiltPngTest : public PngFileTest, public testing::WithParamInterface<BuiltCase> {};

TEST_P(BuiltPngTest, DecodesFastAsImreadDecodesIt)
{
    const BuiltCase& built = GetParam();
    const std::string file = built.file();
    expectDecodedAsImreadDoes(file);
    // Decoded a second time because the helper keeps its image to itself and a failure in it does
    // not end this test.
    cv::Mat fast;
    ASSERT_TRUE(decodeFast(file, fast));
    // Does not rest on imread: a mistake in how the file was built, which both decoders would read
    // alike, shows up here.
    EXPECT_TRUE(sameImage(fast, bgrOfRows(built.image))) << "not the pixels the file was made of";
}

INSTANTIATE_TEST_SUITE_P(Built, BuiltPngTest, testing::ValuesIn(builtCases()),
                         [](const testing::TestParamInfo<BuiltCase>& info) { return info.param.name; });

TEST_F(PngFileTest, AnIdatOfNoBytesAmongTheOthersIsTaken)
{
    const PngImage image = randomImage(12, 10, 2, 99);
    const std::string stream = testutil::zlibStream(testutil::filteredRows(image, mixedFilters), 6);
    // The stream must be longer than 20 bytes or substr(20) throws; 370 filtered bytes of noise
    // give far more. The empty IDAT still has its length, type and CRC, 12 bytes, and the IDATs
    // stay next to each other as the format demands.
    const std::string file = testutil::pngFile({image.headerChunk(), testutil::pngChunk("IDAT", stream.substr(0, 20)),
                                                testutil::pngChunk("IDAT", ""),
                                                testutil::pngChunk("IDAT", stream.substr(20)), testutil::endChunk()});
    expectDecodedAsImreadDoes(file);
}

// Files of other kinds, damaged ones and odd ones, each made from a plain
// file of 7x5 RGB pixels.
struct DeclinedCase {
    std::string name;
    // Called when a test runs, so that a large file, such as the one with an eight-megabyte text
    // chunk, is not held in the parameter list. One test calls it twice and compares the results,
    // so it must return the same bytes each time.
    std::function<std::string()> file;
};

// Names the case in the test output, which would otherwise dump its bytes.
void PrintTo(const DeclinedCase& test, std::ostream* out) { *out << test.name; }

const PngImage& plainImage()
{
    // Made at the first call and kept, so the reference stays valid and every case starts from the
    // same pixels. A row is 21 bytes, 22 with its filter byte, which makes 110 filtered bytes in
    // all.
    static const PngImage image = randomImage(7, 5, 2, 42);
    return image;
}

std::string plainFile()
{
    return testutil::plainPngFile(plainImage());
}

// Where the first chunk of a type starts (its length field) in a file.
std::size_t chunkAt(const std::string& file, const std::string& type)
{
    // The length field takes the four bytes before the type: IHDR stands at 12 after the 8-byte
    // signature, so its chunk starts at 8. The type must occur in the file, or the result is a
    // huge offset, and its letters must not turn up by chance in earlier bytes.
    return file.find(type) - 4;
}

// The plain file with chunks put in before its IDAT and after it.
std::string plainFileWith(const std::vector<std::string>& before_data, const std::vector<std::string>& after_data = {})
{
    BuiltCase built{"", plainImage(), mixedFilters, 6, 0, before_data, after_data};
    return built.file();
}

// The plain image's chunks around another zlib stream.
std::string plainFileWithStream(const std::string& stream)
{
    // The chunk's CRC is worked out for whatever stream is given, so a fault put into the stream
    // can be noticed only by inflating it or by checking its size and checksum.
    return testutil::pngFile(
        {plainImage().headerChunk(), testutil::pngChunk("IDAT", stream), testutil::endChunk()});
}

std::string plainRows()
{
    return testutil::filteredRows(plainImage(), mixedFilters);
}

std::string flipped(std::string file, std::size_t at)
{
    // XOR with a bit that is set changes the byte whatever its value. The string is taken by
    // value, so the caller's copy stays whole; `at` must lie within it.
    file[at] = static_cast<char>(file[at] ^ 0x10);
    return file;
}

// A file of another kind that is whole and right: the image's own header
// with another colour type or bit depth, its rows random.
std::string otherKind(int colour_type, int bit_depth, const std::vector<std::string>& before_data = {},
                      int palette_size = 0, std::uint32_t width = 7, std::uint32_t height = 5)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.colour_type = colour_type;
    image.bit_depth = bit_depth;
    image.randomRows(5, palette_size);
    BuiltCase built{"", image, mixedFilters, 6, 0, before_data};
    return built.file();
}

// Bit depth 8, RGB, the one compression and filter method, not interlaced.
const std::string plain_fields("\x08\x02\x00\x00\x00", 5);

// A header of any size and fields (bit depth to interlace), and the plain
// image's stream after it.
std::string withHeader(std::uint32_t width, std::uint32_t height, const std::string& fields = plain_fields)
{
    // The CRC fits whatever header is asked for, and the image data stays the 110 bytes for 7x5
    // pixels. Any larger size thus promises more rows than the stream holds. With five bytes of
    // fields the header has its proper 13 bytes.
    const std::string header = testutil::bigEndian32(width) + testutil::bigEndian32(height) + fields;
    return testutil::pngFile({testutil::pngChunk("IHDR", header),
                              testutil::pngChunk("IDAT", testutil::zlibStream(plainRows(), 6)), testutil::endChunk()});
}

// An EXIF block that says the picture stands rotated: imread turns it.
std::string rotatedExif()
{
    return std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
}

// A zlib stream of rows whose matches reach back further than the 256
// bytes its header says the window holds.
std::string streamWithSmallWindow()
{
    PngImage repeating;
    repeating.width = 64;
    repeating.height = 16;
    repeating.randomRows(3);
    // Rows 8 to 15 repeat rows 0 to 7. Filter 0 leaves the bytes unchanged, so the copies remain
    // equal in the stream, 8 * 193 = 1544 bytes apart, and a match between them reaches well
    // beyond 256.
    for (std::size_t y = 8; y < repeating.height; ++y)
        std::copy_n(repeating.rows.begin() + (y - 8) * repeating.rowBytes(), repeating.rowBytes(),
                    repeating.rows.begin() + y * repeating.rowBytes());
    std::string stream = testutil::zlibStream(testutil::filteredRows(repeating, onlyFilter(0)), 9);
    // The high four bits give the window, 2^(0 + 8) bytes, and the low four name deflate. Read as
    // one big-endian number, the two header bytes must divide by 31: 0x081d is 2077, or 31 * 67.
    // The checksum at the end covers the uncompressed bytes and stays right.
    stream[0] = 0x08; // a window of 2^8 bytes
    stream[1] = 0x1d; // and the header's check bits to match
    const std::string header = testutil::bigEndian32(64) + testutil::bigEndian32(16) + plain_fields;
    return testutil::pngFile(
        {testutil::pngChunk("IHDR", header), testutil::pngChunk("IDAT", stream), testutil::endChunk()});
}

std::vector<DeclinedCase> declinedCases()
{
    const std::string plain = plainFile();
    // The two offsets mark the cuts and changes below: idat + 8 is the first byte of image data,
    // and iend - 1 is the last byte of the CRC before IEND. The lambdas capture these locals by
    // value, since they run after this function has returned.
    const std::size_t idat = chunkAt(plain, "IDAT"), iend = chunkAt(plain, "IEND");
    const std::string rows = plainRows();
    const std::string stream = testutil::zlibStream(rows, 6);
    // A filtered row is 22 bytes, so this stream inflates to 132 bytes and the next to 88, where
    // the header calls for 110.
    const std::string one_row_more = rows + rows.substr(0, plainImage().rowBytes() + 1);
    const std::string one_row_less = rows.substr(0, rows.size() - plainImage().rowBytes() - 1);
    std::string bad_filter_rows = rows;
    // Offset 2 * 22 = 44 is the filter byte of the third row, and 5 is one past the last filter
    // type.
    bad_filter_rows[2 * (plainImage().rowBytes() + 1)] = 5;
    return {
        {"Empty", [] { return std::string(); }},
        {"Text", [] { return std::string("frame 12, not an image"); }},
        {"SignatureOnly", [plain] { return plain.substr(0, 8); }},
        {"CutInTheHeader", [plain] { return plain.substr(0, 20); }},
        {"CutInTheImageData", [plain, idat] { return plain.substr(0, idat + 30); }},
        {"CutBeforeTheEnd", [plain, iend] { return plain.substr(0, iend); }},
        {"CutInTheLastCrc", [plain] { return plain.substr(0, plain.size() - 1); }},
        {"ImageDataByteChanged", [plain, idat] { return flipped(plain, idat + 8 + 10); }},
        {"ImageDataByteChangedWithItsCrcMadeAnew",
         [stream] {
             // With a fresh CRC around the changed byte, the chunk looks whole, and the damage is
             // left for the inflating or the stream's checksum to reveal.
             std::string changed = stream;
             changed[10] = static_cast<char>(changed[10] ^ 0x10);
             return plainFileWithStream(changed);
         }},
        {"ImageDataCrcWrong", [plain, iend] { return flipped(plain, iend - 1); }},
        {"TextCrcWrong",
         [] {
             std::string file = plainFileWith({testutil::pngChunk("tEXt", std::string("Title\0A frame", 13))});
             // Past the length, the type and the 13 bytes of text lies the first byte of the
             // chunk's CRC.
             return flipped(file, chunkAt(file, "tEXt") + 4 + 4 + 13);
         }},
        {"EndCrcWrong", [plain] { return flipped(plain, plain.size() - 1); }},
        {"StreamOneRowShort", [one_row_less] { return plainFileWithStream(testutil::zlibStream(one_row_less, 6)); }},
        {"StreamOneRowLong", [one_row_more] { return plainFileWithStream(testutil::zlibStream(one_row_more, 6)); }},
        {"BytesAfterTheStream", [stream] { return plainFileWithStream(stream + std::string(2, '\0')); }},
        {"StreamWithoutItsChecksum",
         [stream] { return plainFileWithStream(stream.substr(0, stream.size() - 4)); }},
        {"StreamChecksumWrong",
         [stream] { return plainFileWithStream(flipped(stream, stream.size() - 1)); }},
        {"StreamWithPresetDictionary",
         [stream] { return plainFileWithStream(std::string("\x78\x20\0\0\0\x01", 6) + stream.substr(2)); }},
        {"StreamWindowSmallerThanItsMatches", [] { return streamWithSmallWindow(); }},
        {"BytesAfterTheEnd", [plain] { return plain + "more"; }},
        {"ChunkAfterTheEnd", [plain] { return plain + testutil::pngChunk("tEXt", std::string("a\0b", 3)); }},
        {"FilterTypeFive", [bad_filter_rows] { return plainFileWithStream(testutil::zlibStream(bad_filter_rows, 6)); }},
        {"Interlaced",
         [] {
             // One pixel is its own first pass: the rows of either layout agree.
             PngImage image = randomImage(1, 1, 2, 8);
             image.interlace = 1;
             return testutil::plainPngFile(image);
         }},
        {"InterlaceTypeTwo",
         [] { return withHeader(7, 5, std::string("\x08\x02\x00\x00\x02", 5)); }},
        {"SixteenBitRgb", [] { return otherKind(2, 16); }},
        {"SixteenBitGrey", [] { return otherKind(0, 16); }},
        {"OneBitGrey", [] { return otherKind(0, 1); }},
        {"GreyWithAlpha", [] { return otherKind(4, 8); }},
        {"Palette",
         [] { return otherKind(3, 8, {testutil::pngChunk("PLTE", std::string("\x10\x20\x30\xff\x00\x80\x01\x02\x03", 9))}, 3); }},
        {"RgbWithSuggestedPalette",
         [] { return plainFileWith({testutil::pngChunk("PLTE", std::string("\x10\x20\x30\xff\x00\x80", 6))}); }},
        {"RgbBitDepthFour", [] { return otherKind(2, 4); }},
        {"ColourTypeSeven", [] { return withHeader(7, 5, std::string("\x08\x07\x00\x00\x00", 5)); }},
        {"Gamma", [] { return plainFileWith({testutil::pngChunk("gAMA", testutil::bigEndian32(45455))}); }},
        {"StandardRgb", [] { return plainFileWith({testutil::pngChunk("sRGB", std::string(1, '\0'))}); }},
        {"Transparency",
         [] { return plainFileWith({testutil::pngChunk("tRNS", std::string("\0\x10\0\x20\0\x30", 6))}); }},
        {"SignificantBits", [] { return plainFileWith({testutil::pngChunk("sBIT", "\x05\x06\x05")}); }},
        {"Background", [] { return plainFileWith({testutil::pngChunk("bKGD", std::string("\0\x10\0\x20\0\x30", 6))}); }},
        {"ExifRotated", [] { return plainFileWith({testutil::pngChunk("eXIf", rotatedExif())}); }},
        {"UnknownAncillaryChunk", [] { return plainFileWith({testutil::pngChunk("prVt", "private")}); }},
        {"UnknownCriticalChunk", [] { return plainFileWith({testutil::pngChunk("CRIT", "must know")}); }},
        {"TextBeforeTheHeader",
         [plain] {
             // The 8 bytes are the signature; the text chunk then stands where IHDR has to be.
             return plain.substr(0, 8) + testutil::pngChunk("tEXt", std::string("a\0b", 3)) + plain.substr(8);
         }},
        {"TwoHeaders", [] { return plainFileWith({plainImage().headerChunk()}); }},
        {"HeaderTooLong", [] { return withHeader(7, 5, plain_fields + '\0'); }},
        {"ZeroWidth", [] { return withHeader(0, 5); }},
        {"ZeroHeight", [] { return withHeader(7, 0); }},
        {"LargestSizeWithLittleData", [] { return withHeader(16384, 4096); }},
        {"WiderThanTaken", [] { return withHeader(16385, 5); }},
        {"HugeWithLittleData", [] { return withHeader(100000, 100000); }},
        {"NoImageData",
         [] { return testutil::pngFile({plainImage().headerChunk(), testutil::endChunk()}); }},
        {"ImageDataSplitByText",
         [stream] {
             // Both halves are whole chunks with right CRCs and together hold the full stream.
             // What is wrong is the order, since the format wants IDATs to follow one another
             // directly.
             return testutil::pngFile({plainImage().headerChunk(), testutil::pngChunk("IDAT", stream.substr(0, 9)),
                                       testutil::pngChunk("tEXt", std::string("a\0b", 3)),
                                       testutil::pngChunk("IDAT", stream.substr(9)), testutil::endChunk()});
         }},
        {"EndWithABody",
         [stream] {
             return testutil::pngFile(
                 {plainImage().headerChunk(), testutil::pngChunk("IDAT", stream), testutil::pngChunk("IEND", "x")});
         }},
        {"ChunkLongerThanTheFile",
         [plain, idat] { return plain.substr(0, idat) + "\x7f\xff\xff\xff" + plain.substr(idat + 4); }},
        {"TextLongerThanLibpngTakes",
         [] { return plainFileWith({testutil::pngChunk("tEXt", "Comment" + std::string(8000001, '\0'))}); }},
    };
}

class DeclinedPngTest : public PngFileTest, public testing::WithParamInterface<DeclinedCase> {};

TEST_P(DeclinedPngTest, IsLeftToImreadAndLeavesTheImageAlone)
{
    const std::string file = GetParam().file();
    // A size and type that no case's picture has, so that a decoder which allocated its output
    // before declining would be caught by the pointer or the row count.
    cv::Mat image(2, 2, CV_8UC1, cv::Scalar(9));
    const unsigned char* const untouched = image.data;
    EXPECT_FALSE(decodeFast(file, image));
    EXPECT_EQ(image.data, untouched);
    EXPECT_EQ(image.rows, 2);
}

TEST_P(DeclinedPngTest, ReadingTheFileGivesWhatImreadGives)
{
    const std::string path = write("frames/frame_1.png", GetParam().file());
    const cv::Mat expected = imread(GetParam().file());
    std::string warning;
    cv::Mat image;
    // Whatever the reading prints is captured and dropped, as this test is about the image alone.
    testutil::standardErrorOf([&] { image = replicas::readImageFile(path, warning); });
    // Some of these files are valid PNGs of another kind and must give imread's pixels; for the
    // damaged ones imread may return nothing, and then nothing is expected here either.
    if (expected.empty())
        EXPECT_TRUE(image.empty());
    else
        EXPECT_TRUE(sameImage(image, expected));
}

INSTANTIATE_TEST_SUITE_P(Other, DeclinedPngTest, testing::ValuesIn(declinedCases()),
                         [](const testing::TestParamInfo<DeclinedCase>& info) { return info.param.name; });

// A small file with metadata and several IDATs, cut at every length and
// with every byte changed in turn: each such file is declined, none read
// past its end.
TEST_F(PngFileTest, EveryCutAndEveryChangedByteOfASmallFileIsDeclined)
{
    const PngImage image = randomImage(5, 4, 2, 11);
    const std::string file = BuiltCase{"", image, mixedFilters, 6, 16,
                                       {testutil::pngChunk("tEXt", std::string("a\0b", 3))}}
                                 .file();
    cv::Mat decoded;
    // The untouched file has to be taken first. Otherwise the loops below would pass just as well
    // for a file declined for some other reason.
    ASSERT_TRUE(decodeFast(file, decoded));
    for (std::size_t length = 0; length < file.size(); ++length)
        EXPECT_FALSE(decodeFast(file.substr(0, length), decoded)) << "cut to " << length << " bytes";
    // A changed type or data byte no longer fits the chunk's CRC, and a changed length moves the
    // place where the CRC is looked for.
    for (std::size_t at = 0; at < file.size(); ++at)
        EXPECT_FALSE(decodeFast(flipped(file, at), decoded)) << "byte " << at << " changed";
}

TEST_F(PngFileTest, DeclinesAllWhileImreadsSizeLimitsAreSet)
{
    const std::string file = plainFile();
    for (const char* setting : {"OPENCV_IO_MAX_IMAGE_WIDTH", "OPENCV_IO_MAX_IMAGE_HEIGHT", "OPENCV_IO_MAX_IMAGE_PIXELS"}) {
        // Made anew in each round so that one limit is set at a time. The value 4 is below the
        // image's width of 7, its height of 5 and its 35 pixels.
        testutil::ScopedEnvironment environment;
        environment.set(setting, std::string("4"));
        cv::Mat image;
        EXPECT_FALSE(decodeFast(file, image)) << setting;
    }
    cv::Mat image;
    // The same file is taken once the limits are gone, so a decoder that remembered a limit from
    // an earlier call would fail here.
    EXPECT_TRUE(decodeFast(file, image));
}

} // namespace
