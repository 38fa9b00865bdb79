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
    explicit ColourFrames(int count)
    {
        for (int k = 0; k < count; ++k) {
            cv::Mat frame(90, 120, CV_8UC3, cv::Scalar(10 * k, 255 - 10 * k, 3 * k));
            cv::rectangle(frame, cv::Rect(10 + k, 20, 30, 40), cv::Scalar(255, 255, 255), cv::FILLED);
            frames.push_back(frame);
        }
    }
    std::string frameLabel() const override { return "frame " + std::to_string(position); }
    bool next(cv::Mat& frame) override
    {
        if (position >= frames.size())
            return false;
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

    for (const char* bad : {"", "Frame,Class\n1,0\n", "Keyframe,Class\n1;0\n",
                            "Keyframe,Class\n-1,0\n", "Keyframe,Class\n0,0\n",
                            "Keyframe,Class\n5,x\n", "Keyframe,Class\n99999999999999999999,0\n"})
        EXPECT_THROW(pictures::readKeyframeClasses(writeTemp(bad)), std::runtime_error) << bad;
    EXPECT_THROW(pictures::readKeyframeClasses("/nonexistent/result.csv"), std::runtime_error);
}

TEST(ContactSheet, OneRowPerClassWithScaledKeyframes)
{
    ColourFrames frames(10);
    const std::vector<pictures::KeyframeClass> entries = {{3, 0}, {5, 1}, {8, 0}, {9, 2}};
    const pictures::SheetLayout layout;
    const cv::Mat drawn = pictures::drawContactSheet(entries, frames, layout);

    const int thumbnail_height = 90 * layout.thumbnail_width / 120;
    const cv::Point end = pictures::thumbnailOrigin(layout, thumbnail_height, 3, 2);
    EXPECT_EQ(drawn.size(), cv::Size(end.x, end.y));

    // Class 0's second thumbnail is frame 8, scaled down.
    cv::Mat expected;
    cv::resize(frames.frames[7], expected, cv::Size(layout.thumbnail_width, thumbnail_height), 0, 0,
               cv::INTER_AREA);
    const cv::Point origin = pictures::thumbnailOrigin(layout, thumbnail_height, 0, 1);
    const cv::Mat placed = drawn(cv::Rect(origin, expected.size()));
    EXPECT_EQ(cv::norm(placed, expected, cv::NORM_INF), 0);
    // Class 2's row has one thumbnail: its second place is background.
    const cv::Point empty = pictures::thumbnailOrigin(layout, thumbnail_height, 2, 1);
    EXPECT_EQ(drawn.at<cv::Vec3b>(empty + cv::Point(5, 5)), cv::Vec3b(32, 32, 32));
}

TEST(ContactSheet, KeyframePastTheEndIsAnError)
{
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
    };
    const std::vector<Case> cases = {{"sheet.png", "\x89PNG"}, {"sheet.bmp", "BM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        std::ofstream(path) << "an earlier sheet";
        pictures::writeContactSheet(drawn, path);
        std::ifstream in(path, std::ios::binary);
        std::string start(c.signature.size(), '\0');
        in.read(&start[0], static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, c.signature);
        const cv::Mat read_back = cv::imread(path);
        ASSERT_FALSE(read_back.empty());
        EXPECT_EQ(cv::norm(read_back, drawn, cv::NORM_INF), 0);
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
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "only the two sheets";
    fs::remove_all(folder);
}
