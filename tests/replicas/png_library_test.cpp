// The PNG files the fast path declines go through libpng with imread's own
// transformations: every kind of PNG gives imread's pixels byte for byte,
// and what libpng warns of is kept for the caller to say in its own words,
// never printed on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include "../support/png_files.h"
#include "../support/png_writer.h"
#include "replicas/image_reading.h"
#include "replicas/opencv_calls.h"
#include "replicas/png_file.h"
#include "replicas/png_library.h"

namespace fs = boost::filesystem;
using testutil::PngImage;

namespace {

// libpng's writer produces a PNG file of each kind in memory, and the bytes go to
// replicas::decodePngWithLibpng, whose image must equal imread's. Files with a fault are made from
// such a file by splitting it into chunks, altering or adding one, and joining them again.
// Standard error is captured around the calls, so that a warning returned in a string can be told
// from one printed. The last test covers the outcomes without an image: a file given up as
// unreadable and one left to imread.
struct PngKind {
    std::string name;
    int colour_type;
    // Must be a depth that PNG allows for the colour type, such as 1, 2, 4 or 8 for a palette and
    // 8 or 16 for RGB; libpng refuses to write any other pair.
    int bit_depth;
    int interlace = PNG_INTERLACE_NONE;
    bool transparency = false; // a tRNS chunk
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// the type.
void PrintTo(const PngKind& kind, std::ostream* out) { *out << kind.name; }

void appendTo(png_structp png, png_bytep data, png_size_t length)
{
    // libpng hands over the file in pieces, in order, and the io pointer is the string given to
    // png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Nothing is buffered, so there is nothing to do. A null pointer in its place would make libpng
// use its own flush, which takes the io pointer for a FILE*.
void flushNothing(png_structp) {}

// A file of the kind written by libpng itself, which alone of the writers
// at hand writes every kind, interlaced ones too. Its rows are random, a
// palette's indices all within the palette.
std::string fileOfKind(const PngKind& kind, std::uint32_t width = 13, std::uint32_t height = 11)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.colour_type = kind.colour_type;
    image.bit_depth = kind.bit_depth;
    image.randomRows(17);
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // It has to come before the calls that may fail. The empty string returned makes the tests'
    // own checks fail as well.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << kind.name;
        return std::string();
    }
    png_set_write_fn(png, &file, appendTo, flushNothing);
    png_set_IHDR(png, info, width, height, kind.bit_depth, kind.colour_type, kind.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One entry for every value an index can take, 16 at depth 4, so any random index is valid.
    // The cap at 8 keeps depth 16, which has no palette, from asking for 65536 entries.
    std::vector<png_color> palette(std::size_t(1) << std::min(kind.bit_depth, 8));
    std::vector<png_byte> alphas(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // The casts wrap at 256: entry 7 is red 259 - 256 = 3, green 178 and blue 38. As 37 is
        // odd, the reds of up to 256 entries all differ, so a wrong index shows in the pixels.
        palette[i] = {png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5 + 3)};
        alphas[i] = png_byte(i * 53);
    }
    if (kind.colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (kind.transparency) {
        const auto* first = reinterpret_cast<const png_byte*>(image.rows.data());
        png_color_16 colour{};
        // For grey this is the value of the first pixel, so at least one pixel has the transparent
        // colour. At depth 16 it is two bytes, high byte first; below 8 it is the top bits of the
        // first byte, so 0xB4 at depth 2 gives 0xB4 >> 6 = 2.
        colour.gray = colour.red = static_cast<png_uint_16>(kind.bit_depth == 16 ? first[0] << 8 | first[1]
                                                                                 : first[0] >> (8 - kind.bit_depth));
        colour.green = 7;
        colour.blue = 9;
        // A palette takes alphas for its first five entries, the others staying opaque; the other
        // colour types take the one colour and no alphas.
        png_set_tRNS(png, info, alphas.data(), kind.colour_type == PNG_COLOR_TYPE_PALETTE ? 5 : 0, &colour);
    }
    // Writes the chunks that precede the image data, so the header, palette and transparency have
    // to be set by now.
    png_write_info(png, info);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(&image.rows[y * image.rowBytes()]);
    // Takes whole rows and, for an interlaced file, picks the pixels of the seven passes itself.
    // The pointers lead into image.rows, which must stay in place until this returns.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected)
{
    if (actual.size() != expected.size() || actual.type() != expected.type())
        return testing::AssertionFailure() << "got " << actual.cols << "x" << actual.rows << " of type "
                                           << actual.type() << ", expected " << expected.cols << "x"
                                           << expected.rows << " of type " << expected.type();
    // The size and type check has to come before this, as cv::norm raises an error when they
    // differ.
    if (cv::norm(actual, expected, cv::NORM_INF) != 0)
        return testing::AssertionFailure() << "the pixels differ";
    return testing::AssertionSuccess();
}

replicas::LibpngDecoding decodeWithLibpng(const std::string& file, cv::Mat& image, std::string& warning)
{
    const std::vector<unsigned char> exact(file.begin(), file.end());
    return replicas::decodePngWithLibpng(exact.data(), exact.size(), image, warning);
}

bool decodedWithLibpng(const std::string& file, cv::Mat& image, std::string& warning)
{
    // Treats a file given up and one left to imread alike; a test that has to tell them apart
    // calls decodeWithLibpng.
    return decodeWithLibpng(file, image, warning) == replicas::LibpngDecoding::decoded;
}

using PngLibraryTest = testutil::PngFilesTest;

std::vector<PngKind> pngKinds()
{
    // The kinds without interlacing or transparency cover every pair of colour type and depth that
    // PNG allows. The names become test names, so they must be unique and free of spaces.
    return {
        {"Palette1", PNG_COLOR_TYPE_PALETTE, 1},
        {"Palette2", PNG_COLOR_TYPE_PALETTE, 2},
        {"Palette4", PNG_COLOR_TYPE_PALETTE, 4},
        {"Palette8", PNG_COLOR_TYPE_PALETTE, 8},
        {"PaletteWithTransparency", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, true},
        {"Grey1", PNG_COLOR_TYPE_GRAY, 1},
        {"Grey2", PNG_COLOR_TYPE_GRAY, 2},
        {"Grey4", PNG_COLOR_TYPE_GRAY, 4},
        {"Grey8", PNG_COLOR_TYPE_GRAY, 8},
        {"Grey16", PNG_COLOR_TYPE_GRAY, 16},
        {"Grey2WithTransparency", PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE, true},
        {"Grey16WithTransparency", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE, true},
        {"Rgb8", PNG_COLOR_TYPE_RGB, 8},
        {"Rgb16", PNG_COLOR_TYPE_RGB, 16},
        {"RgbWithTransparency", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, true},
        {"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"InterlacedRgb8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7},
        {"InterlacedPalette4", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_ADAM7},
        {"InterlacedGrey1", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_ADAM7},
        {"InterlacedRgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_ADAM7},
    };
}

class PngKindTest : public PngLibraryTest, public testing::WithParamInterface<PngKind> {};

TEST_P(PngKindTest, DecodesAsImreadDecodesItWithoutAWarning)
{
    const std::string file = fileOfKind(GetParam());
    const cv::Mat expected = imread(file);
    ASSERT_FALSE(expected.empty());
    cv::Mat image;
    std::string warning;
    ASSERT_TRUE(decodedWithLibpng(file, image, warning));
    EXPECT_TRUE(sameImage(image, expected));
    // A valid file must leave the warning empty, or callers would report trouble where there is
    // none.
    EXPECT_EQ(warning, "");
}

// Images one pixel wide or high, whose interlaced passes are partly empty.
TEST_P(PngKindTest, TinyImagesDecodeAsImreadDecodesThem)
{
    // In an image one pixel wide, passes 2, 4 and 6 hold nothing, as they start at columns 4, 2
    // and 1. A 1x1 image has its pixel in the first pass alone.
    for (const auto& size : {std::make_pair(1u, 1u), std::make_pair(1u, 9u), std::make_pair(9u, 1u)}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const std::string file = fileOfKind(GetParam(), size.first, size.second);
        cv::Mat image;
        std::string warning;
        ASSERT_TRUE(decodedWithLibpng(file, image, warning));
        EXPECT_TRUE(sameImage(image, imread(file)));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngKindTest, testing::ValuesIn(pngKinds()),
                         [](const testing::TestParamInfo<PngKind>& info) { return info.param.name; });

// Files libpng decodes with a warning, each chunk's CRC right unless the
// case is about a wrong one.
struct WarnedCase {
    std::string name;
    std::string file;
    std::string chunk; // the chunk the warning names
};

void PrintTo(const WarnedCase& test, std::ostream* out) { *out << test.name; }

// The chunks of a file of the kind, in order, without the signature.
std::vector<std::string> chunksOf(const std::string& file)
{
    std::vector<std::string> chunks;
    // A chunk is its data plus 12 bytes: length, type and CRC. IHDR with 13 bytes of data thus
    // takes 25, and the next chunk starts at 8 + 25 = 33. The loop ends when fewer than 12 bytes
    // are left.
    for (std::size_t at = replicas::png_signature_size; at + 12 <= file.size();) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.data() + at);
        // The length is stored high byte first. The first byte is widened before the shift, since
        // by 24 bits it could overflow an int.
        const std::size_t length = std::size_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        chunks.push_back(file.substr(at, length + 12));
        at += length + 12;
    }
    return chunks;
}

// The file with `chunk` put in after its chunk number `after`.
std::string withChunk(const std::string& file, std::size_t after, const std::string& chunk)
{
    std::vector<std::string> chunks = chunksOf(file);
    // Chunks count from 0, so `after` = 0 puts the new one right behind IHDR. chunksOf leaves out
    // the signature, and pngFile sets it in front again.
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(after + 1), chunk);
    return testutil::pngFile(chunks);
}

std::vector<WarnedCase> warnedCases()
{
    const std::string rgb = fileOfKind({"", PNG_COLOR_TYPE_RGB, 8});
    const std::string palette = fileOfKind({"", PNG_COLOR_TYPE_PALETTE, 4});
    std::string bad_text = testutil::pngChunk("tEXt", std::string("Comment\0frame 12", 16));
    // The last byte of a chunk belongs to its CRC, so the text stays whole and the checksum no
    // longer fits it.
    bad_text[bad_text.size() - 1] ^= 0x20;
    // The chunk itself is well formed. In the palette file chunk 1 is PLTE, and a gAMA put behind
    // it stands too late, which is what libpng warns of.
    const std::string gamma = testutil::pngChunk("gAMA", testutil::bigEndian32(45455));
    return {
        {"TextWithAWrongCrc", withChunk(withChunk(rgb, 0, gamma), 1, bad_text), "tEXt"},
        {"GammaAfterThePalette", withChunk(palette, 1, gamma), "gAMA"},
        {"BadColourProfile", testutil::withBadColourProfile(rgb), "iCCP"},
    };
}

class WarnedPngTest : public PngLibraryTest, public testing::WithParamInterface<WarnedCase> {};

TEST_P(WarnedPngTest, DecodesAsImreadDecodesItAndKeepsTheWarning)
{
    const std::string& file = GetParam().file;
    cv::Mat declined;
    // The file has to be one that the fast path refuses, since it would otherwise never reach
    // libpng when it is read.
    ASSERT_FALSE(replicas::decodePngFast(reinterpret_cast<const unsigned char*>(file.data()), file.size(), declined));
    // imread itself prints libpng's warning: what this decoder keeps off the screen.
    cv::Mat expected;
    const std::string imread_said =
        testutil::standardErrorOf([&] { expected = cv::imread(write("imread.png", file), cv::IMREAD_COLOR); });
    // Shows that the case does draw a warning from libpng, and about the chunk it names.
    EXPECT_NE(imread_said.find("libpng warning: " + GetParam().chunk), std::string::npos) << imread_said;
    ASSERT_FALSE(expected.empty());
    cv::Mat image;
    std::string warning;
    const std::string said = testutil::standardErrorOf([&] { EXPECT_TRUE(decodedWithLibpng(file, image, warning)); });
    EXPECT_EQ(said, "");
    EXPECT_TRUE(sameImage(image, expected));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // warning begins with the chunk's name.
    EXPECT_EQ(warning.rfind(GetParam().chunk + ": ", 0), 0u) << warning;
}

// Reading the file gives the same image and keeps the same warning, and
// nothing reaches standard error; with OpenCV's own calls, imread says it
// there.
TEST_P(WarnedPngTest, ReadingTheFileKeepsTheWarningOffStandardError)
{
    const std::string path = write("frames/frame_1.png", GetParam().file);
    const cv::Mat expected = imread(GetParam().file);
    cv::Mat image;
    std::string warning;
    const std::string said = testutil::standardErrorOf([&] { image = replicas::readImageFile(path, warning); });
    EXPECT_TRUE(sameImage(image, expected));
    // With OpenCV's own calls chosen, the warning is printed by imread and the string stays empty,
    // the reverse of what the rest of the test expects.
    if (replicas::openCvCallsChosen()) {
        EXPECT_NE(said.find("libpng warning: " + GetParam().chunk), std::string::npos) << said;
        EXPECT_EQ(warning, "");
        return;
    }
    EXPECT_EQ(said, "");
    cv::Mat decoded;
    std::string decoded_warning;
    decodeWithLibpng(GetParam().file, decoded, decoded_warning);
    // The reader must pass the decoder's warning on word for word. The check after it is needed
    // because two empty strings would also be equal.
    EXPECT_EQ(warning, decoded_warning);
    EXPECT_FALSE(warning.empty());
}

INSTANTIATE_TEST_SUITE_P(Warned, WarnedPngTest, testing::ValuesIn(warnedCases()),
                         [](const testing::TestParamInfo<WarnedCase>& info) { return info.param.name; });

// A file libpng gives up on is unreadable, as it is to imread, which says
// libpng's error on standard error; what is no PNG, or whose EXIF may turn
// it, is left to imread. Neither says a word, nor touches the image.
TEST_F(PngLibraryTest, GivesUpSilentlyWhereImreadDoesAndLeavesItWhatItMayTurn)
{
    const std::string rgb = fileOfKind({"", PNG_COLOR_TYPE_RGB, 8});
    std::vector<std::string> chunks = chunksOf(rgb);
    std::string& image_data = chunks[1];
    // Guards the assumption that IDAT directly follows IHDR in this file; otherwise the change
    // below would damage another chunk.
    ASSERT_EQ(image_data.substr(4, 4), "IDAT");
    image_data[image_data.size() - 1] ^= 0x01;
    const std::string bad_data_crc = testutil::pngFile(chunks);
    // A text chunk whose length says two megabytes, in a file of a few hundred bytes.
    std::string long_text = testutil::pngChunk("tEXt", std::string("Comment\0frame 12", 16));
    // Replaces the length field alone, giving 2097152. The CRC does not cover the length, so it is
    // left as it was.
    long_text.replace(0, 4, testutil::bigEndian32(2 << 20));
    const struct {
        const char* name;
        std::string file;
        replicas::LibpngDecoding expected;
    } cases[] = {
        {"cut in half", rgb.substr(0, rgb.size() / 2), replicas::LibpngDecoding::unreadable},
        {"image data with a wrong CRC", bad_data_crc, replicas::LibpngDecoding::unreadable},
        {"a chunk longer than the file", withChunk(rgb, 0, long_text), replicas::LibpngDecoding::unreadable},
        {"no IEND chunk", rgb.substr(0, rgb.size() - 12), replicas::LibpngDecoding::unreadable},
        {"an eXIf chunk", withChunk(rgb, 0, testutil::pngChunk("eXIf", std::string("MM\0*\0\0\0\x08\0\0", 10))),
         replicas::LibpngDecoding::left_to_imread},
        {"not a PNG file", "not a PNG file at all", replicas::LibpngDecoding::left_to_imread},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Where the decoder gives up, imread must fail as well and with an error from libpng; the
        // cases left to imread need no such comparison.
        if (test.expected == replicas::LibpngDecoding::unreadable) {
            cv::Mat by_imread;
            const std::string imread_said =
                testutil::standardErrorOf([&] { by_imread = cv::imread(write("imread.png", test.file), cv::IMREAD_COLOR); });
            EXPECT_TRUE(by_imread.empty());
            EXPECT_NE(imread_said.find("libpng error"), std::string::npos) << imread_said;
        }
        cv::Mat image(2, 2, CV_8UC1, cv::Scalar(9));
        std::string warning;
        // The inner check compares the outcome, the outer one that nothing was printed during the
        // call.
        EXPECT_EQ(testutil::standardErrorOf([&] { EXPECT_EQ(decodeWithLibpng(test.file, image, warning), test.expected); }),
                  "");
        EXPECT_EQ(image.rows, 2);
        // The string is for warnings on decoded images: giving up on a file leaves it empty too.
        EXPECT_EQ(warning, "");
    }
}

} // namespace
