/*
 * Checks contact sheets from the result file that lists keyframes to the image written on disk.
 * Entries read from such a file are grouped into rows by class, the rows fix the size of the
 * sheet, and frames pulled in sequence from a source are scaled into their places. The frames come
 * from an in-memory source whose pixels the tests can look up again, so drawn thumbnails are
 * compared exactly. A source runs forward only, which is why a second drawing needs a new one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pictures/contact_sheet.h"

namespace {

// Frames held in memory, each filled with its own colour.
class ColourFrames : public io::FrameSource {
public:
    // Keyframes are numbered from 1, so frame n lies at index n - 1. Index 2, for example, is
    // frame 3, filled with (20, 235, 6).
    explicit ColourFrames(int count)
    {
        for (int k = 0; k < count; ++k) {
            cv::Mat frame(90, 120, CV_8UC3, cv::Scalar(10 * k, 255 - 10 * k, 3 * k));
            // The white box moves one pixel to the right with each frame, so neighbouring frames
            // differ in shape as well as in colour.
            cv::rectangle(frame, cv::Rect(10 + k, 20, 30, 40), cv::Scalar(255, 255, 255), cv::FILLED);
            frames.push_back(frame);
        }
    }
    // Names the frame handed out last, counted from 1, because next() has already moved the
    // position past it. Before the first call it says "frame 0".
    std::string frameLabel() const override { return "frame " + std::to_string(position); }
    bool next(cv::Mat& frame) override
    {
        if (position >= frames.size())
            return false;
        // Hands out a header that shares its pixels with the stored frame, so a reader that drew
        // into it would also change what the tests compare against.
        frame = frames[position++];
        return true;
    }
    std::size_t expectedCount() const override { return frames.size(); }

    std::vector<cv::Mat> frames;
    std::size_t position = 0;
};

std::string writeTemp(const std::string& content)
{
    const auto path = boost::filesystem::temp_directory_path() /
                      boost::filesystem::unique_path("orvane-sheet-%%%%%%.csv");
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the path is returned.
    std::ofstream(path.string()) << content;
    return path.string();
}

} // namespace

TEST(ContactSheet, ReadsResultFilesAndRejectsMalformedOnes)
{
    const auto good = writeTemp("Keyframe,Class\n12,0\n40,1\n71,0\n");
    const auto entries = pictures::readKeyframeClasses(good);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].keyframe, 40u);
    EXPECT_EQ(entries[1].class_id, 1u);

    // Each text breaks one rule: no header, a wrong header, a wrong separator, a negative frame,
    // frame 0 where counting starts at 1, a class that is no number, and a frame of twenty nines,
    // too large for 64 bits.
    for (const char* bad : {"", "Frame,Class\n1,0\n", "Keyframe,Class\n1;0\n",
                            "Keyframe,Class\n-1,0\n", "Keyframe,Class\n0,0\n",
                            "Keyframe,Class\n5,x\n", "Keyframe,Class\n99999999999999999999,0\n"})
        EXPECT_THROW(pictures::readKeyframeClasses(writeTemp(bad)), std::runtime_error) << bad;
    EXPECT_THROW(pictures::readKeyframeClasses("/nonexistent/result.csv"), std::runtime_error);
}

TEST(ContactSheet, ClassesStartRowsOfTheirOwnAndWrapAtTheColumns)
{
    using Rows = std::vector<pictures::SheetRow>;
    struct Case {
        std::vector<pictures::KeyframeClass> entries;
        int columns;
        Rows rows;
    };
    const std::vector<Case> cases = {
        // Classes in class order, keyframes in frame order, whatever the file's order.
        {{{9, 1}, {3, 0}, {5, 1}}, 8, Rows{{0, true, {3}}, {1, true, {5, 9}}}},
        // A class of exactly `columns` keyframes fills one row, one more wraps.
        {{{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}}, 2,
         Rows{{0, true, {1, 2}}, {2, true, {3, 4}}, {2, false, {5}}}},
        // One column: a row per keyframe; the next class still opens under its heading.
        {{{1, 4}, {2, 4}, {3, 7}}, 1, Rows{{4, true, {1}}, {4, false, {2}}, {7, true, {3}}}},
    };
    for (const auto& c : cases) {
        const auto rows = pictures::sheetRows(c.entries, c.columns);
        // Stops the test on a wrong number of rows, as the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.columns;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(rows[k].class_id, c.rows[k].class_id);
            EXPECT_EQ(rows[k].opens_class, c.rows[k].opens_class);
            EXPECT_EQ(rows[k].keyframes, c.rows[k].keyframes);
        }
    }
    EXPECT_THROW(pictures::sheetRows({{1, 0}}, 0), std::invalid_argument);
}

TEST(ContactSheet, WrappedRowsHoldScaledKeyframesUnderTheirHeadings)
{
    ColourFrames frames(10);
    const std::vector<pictures::KeyframeClass> entries = {{3, 0}, {5, 1}, {8, 0}, {9, 0}, {2, 0}};
    pictures::SheetLayout layout;
    layout.columns = 3;
    const cv::Mat drawn = pictures::drawContactSheet(entries, frames, layout);

    // Keeps the 120 by 90 shape of the frames: a thumbnail 160 wide, for example, would be 120
    // high. The division drops any fraction.
    const int thumbnail_height = 90 * layout.thumbnail_width / 120;
    const auto rows = pictures::sheetRows(entries, layout.columns);
    ASSERT_EQ(rows.size(), 3u); // class 0: 2 3 8, then 9; class 1: 5
    EXPECT_EQ(drawn.size(), pictures::sheetSize(layout, thumbnail_height, rows));
    // One margin stands before each of the three columns and one after the last.
    EXPECT_EQ(drawn.cols, layout.margin + 3 * (layout.thumbnail_width + layout.margin));
    // Headings take room above the first row of a class only.
    EXPECT_EQ(pictures::rowHeight(layout, thumbnail_height, rows[0]) -
                  pictures::rowHeight(layout, thumbnail_height, rows[1]),
              layout.heading_height);

    // Cuts a thumbnail's place out of the sheet. The origin is relative to the top of its own row,
    // so the heights of the rows above are added first. The result is a view into the sheet, not a
    // copy.
    const auto placedAt = [&](std::size_t row, int column) {
        int top = 0;
        for (std::size_t k = 0; k < row; ++k)
            top += pictures::rowHeight(layout, thumbnail_height, rows[k]);
        const cv::Point origin = pictures::thumbnailOrigin(layout, rows[row], column) + cv::Point(0, top);
        return drawn(cv::Rect(origin, cv::Size(layout.thumbnail_width, thumbnail_height)));
    };
    // Makes the expected thumbnail from the source frame. The comparisons below allow no
    // difference at all, so size and interpolation must match those used in drawing.
    const auto scaled = [&](int frame) {
        cv::Mat expected;
        cv::resize(frames.frames[static_cast<std::size_t>(frame - 1)], expected,
                   cv::Size(layout.thumbnail_width, thumbnail_height), 0, 0, cv::INTER_AREA);
        return expected;
    };
    EXPECT_EQ(cv::norm(placedAt(0, 2), scaled(8), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(placedAt(1, 0), scaled(9), cv::NORM_INF), 0) << "the wrapped keyframe";
    EXPECT_EQ(cv::norm(placedAt(2, 0), scaled(5), cv::NORM_INF), 0) << "class 1 on a row of its own";
    // The wrapped row's second place is background.
    EXPECT_EQ(placedAt(1, 1).at<cv::Vec3b>(5, 5), cv::Vec3b(32, 32, 32));
    // The heading's text lies in the strip above the class's first row.
    const cv::Mat heading = drawn(cv::Rect(0, layout.margin, drawn.cols, layout.heading_height));
    // countNonZero takes a single channel, so the three colour channels are first laid out as one.
    // The limit of 100 is well above the background's 32, so only drawn text can pass it.
    EXPECT_GT(cv::countNonZero(heading.reshape(1) > 100), 0);
}

TEST(ContactSheet, KeyframePastTheEndIsAnError)
{
    // Keyframe 2 exists, but the source ends after 4 frames, before it reaches 7. The message must
    // give both numbers.
    ColourFrames frames(4);
    try {
        pictures::drawContactSheet({{2, 0}, {7, 1}}, frames);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "keyframe 7 lies past the end of the input (4 frames)");
    }
}

TEST(ContactSheet, IsWrittenInTheFormatItsExtensionNames)
{
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-sheet-%%%%-%%%%");
    fs::create_directories(folder);
    ColourFrames frames(3);
    const cv::Mat drawn = pictures::drawContactSheet({{1, 0}, {3, 1}}, frames);

    struct Case {
        std::string name;
        std::string signature; // the format's first bytes
        double psnr;           // how near the drawing it reads back, in dB (361: the same)
    };
    // For equal pictures cv::PSNR gives a finite value, as it adds a tiny epsilon to the error: 20
    // * log10(255 / 2.2e-16) is about 361.2. A limit of 361 therefore demands equality, while
    // JPEG, which loses detail, needs only 30.
    const std::vector<Case> cases = {
        {"sheet.png", "\x89PNG", 361}, {"sheet.bmp", "BM", 361}, {"sheet.jpg", "\xFF\xD8\xFF", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // Puts a file in the way, so that writing has to replace what is there.
        std::ofstream(path) << "an earlier sheet";
        pictures::writeContactSheet(drawn, path);
        std::ifstream in(path, std::ios::binary);
        std::string start(c.signature.size(), '\0');
        in.read(&start[0], static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, c.signature);
        const cv::Mat read_back = cv::imread(path);
        ASSERT_FALSE(read_back.empty());
        EXPECT_GE(cv::PSNR(read_back, drawn), c.psnr);

        // Drawn and written a band at a time (PNG and JPEG), it is the same
        // picture, pixel for pixel, as the one written whole.
        ColourFrames again(3);
        // Overwrites the file just read. read_back is already decoded in memory, and comparing
        // with it rather than with the drawing lets the JPEG case demand equality too.
        pictures::writeContactSheet({{1, 0}, {3, 1}}, again, path);
        EXPECT_EQ(cv::norm(cv::imread(path), read_back, cv::NORM_INF), 0);
    }

    const std::vector<std::pair<std::string, std::string>> failures = {
        {(folder / "absent" / "sheet.png").string(), ": No such file or directory"},
        {(folder / "sheet.unknown").string(), ": no image format has the extension \".unknown\""},
        {(folder / "sheet").string(), ": no image format has the extension \"\""},
    };
    for (const auto& [path, reason] : failures) {
        try {
            pictures::writeContactSheet(drawn, path);
            ADD_FAILURE() << path << " was written";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot write \"" + path + "\"" + reason);
        }
    }
    // Counts everything in the folder, so a failed write that left a partial or temporary file
    // behind would show up here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
        << "only the three sheets";
    fs::remove_all(folder);
}
