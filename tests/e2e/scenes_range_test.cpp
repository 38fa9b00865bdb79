// orvane-scenes on the result of a range of the input (orvane --start and
// --end): the scenes of the frames that ran, their frame numbers, times,
// clips and images those of a whole run's list.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scene_videos.h"

namespace {

const std::string& video()
{
    return e2e::sampleVideo().path;
}

// The whole run's scene list of the sample (README "Scenes"): keyframes
// 99, 155, 201 and 226 of its 270 frames. Row 3 is scene 2, frames 155 to 200.
std::vector<std::vector<std::string>> wholeList()
{
    const auto listed = e2e::runScenes({"list", e2e::sample_result, video()});
    EXPECT_EQ(listed.status, 0) << listed.out;
    return e2e::csvRows(listed.out);
}

// A row's frames and times: First Frame, Last Frame, Frames, Start Time,
// End Time, Start Seconds, End Seconds.
std::vector<std::string> framesAndTimes(const std::vector<std::string>& row)
{
    return std::vector<std::string>(row.begin() + 2, row.end());
}

double maxDifference(const cv::Mat& a, const cv::Mat& b)
{
    EXPECT_EQ(a.size(), b.size());
    return a.size() == b.size() ? cv::norm(a, b, cv::NORM_INF) : -1;
}

} // namespace

// 30 frames before the cut at 155, to the frame before the next cut.
TEST(ScenesRange, DetectFindsTheWholeRunsCutAndGivesItsFrames)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    const auto run = e2e::runScenes({"detect", video(), "--start", "125", "--end", "200", "--output-dir", out,
                                     "--split", "--split-codec", "ffv1", "--images"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto whole = wholeList();
    ASSERT_EQ(whole.size(), 6u);
    const std::string list = e2e::readFile(out + "/Megamind-scenes.csv");
    const auto rows = e2e::csvRows(list);
    ASSERT_EQ(rows.size(), 3u) << list;
    EXPECT_EQ(rows[0], whole[0]);
    // Scene 0 from the range's first frame to the cut, which is where and
    // when the whole run has it.
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(rows[1][2], "125");
    EXPECT_EQ(rows[1][3], "154");
    EXPECT_EQ(rows[1][6], whole[3][5]) << "scene 0 ends where the cut starts";
    EXPECT_EQ(framesAndTimes(rows[2]), framesAndTimes(whole[3]));
    if (e2e::haveFfprobe()) {
        const auto probed = e2e::probeFrames(video());
        ASSERT_GE(probed.size(), 125u);
        EXPECT_NEAR(std::stod(rows[1][7]), probed[124].start, 0.0005) << "frame 125's own time";
    }

    // list of the same result and range gives the same list, the range given
    // by frame numbers or by the list's own times.
    for (const auto& range : {std::vector<std::string>{"--start", "125", "--end", "200"},
                              std::vector<std::string>{"--start", rows[1][5], "--end", rows[2][6]}}) {
        SCOPED_TRACE(range[1]);
        std::vector<std::string> words{"list", out + "/Megamind.csv", video()};
        words.insert(words.end(), range.begin(), range.end());
        const auto listed = e2e::runScenes(words);
        ASSERT_EQ(listed.status, 0) << listed.out;
        EXPECT_EQ(listed.out, list);
    }

    // The clips and images hold the very frames of those numbers.
    const auto source = e2e::decodeFrames(video(), {125, 154, 155, 200});
    ASSERT_EQ(source.size(), 4u);
    for (const auto& [clip, first, last] : {std::tuple{"Megamind-scene-000.mkv", 125, 154},
                                            std::tuple{"Megamind-scene-001.mkv", 155, 200}}) {
        SCOPED_TRACE(clip);
        const auto ends = e2e::firstAndLastFrames(out + "/" + clip);
        EXPECT_EQ(ends.count, static_cast<std::size_t>(last - first + 1));
        ASSERT_FALSE(ends.first.empty());
        EXPECT_EQ(maxDifference(ends.first, source.at(first)), 0);
        EXPECT_EQ(maxDifference(ends.last, source.at(last)), 0);
    }
    EXPECT_EQ(maxDifference(cv::imread(out + "/Megamind-scene-000-01.png"), source.at(125)), 0);
    const auto imaged = e2e::runScenes({"images", e2e::sample_result, video(), dir.file("whole")});
    ASSERT_EQ(imaged.status, 0) << imaged.out;
    for (const char* image : {"01", "02", "03"}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(maxDifference(cv::imread(out + "/Megamind-scene-001-" + image + ".png"),
                                cv::imread(dir.file("whole") + "/Megamind-scene-002-" + image + ".png")),
                  0)
            << "the range's scene 1 is the whole run's scene 2";
    }
}

// An --end past the input's end runs to its last frame, and the list ends
// there as a whole run's does: the last scene is the whole run's last. The
// page is report's of the same range on the files detect keeps.
TEST(ScenesRange, AnEndPastTheInputEndsAtItsLastFrame)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    const auto run = e2e::runScenes({"detect", video(), "--start", "196", "--end", "400", "--output-dir", out,
                                     "--report", "--report-count", "1"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto rows = e2e::csvRows(e2e::readFile(out + "/Megamind-scenes.csv"));
    const auto whole = wholeList();
    ASSERT_EQ(whole.size(), 6u);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], "196");
    EXPECT_EQ(framesAndTimes(rows.back()), framesAndTimes(whole.back()));

    const auto reported = e2e::runScenes({"report", "--count", "1", "--trace", out + "/Megamind-trace.csv",
                                          "--run-report", out + "/Megamind-run-report.json", out + "/Megamind.csv",
                                          video(), dir.file("page"), "--start", "196", "--end", "400"});
    ASSERT_EQ(reported.status, 0) << reported.out;
    EXPECT_EQ(e2e::readFile(out + "/Megamind-report/index.html"), e2e::readFile(dir.file("page/index.html")));
    EXPECT_EQ(e2e::folderNames(out + "/Megamind-report/images"), e2e::folderNames(dir.file("page/images")));
}

// A range without a keyframe (the sample's last shot, from 230) leaves
// orvane no result to write; detect says so and gives the one scene, with
// no class, over the range's frames and times as the whole run's list
// counts them, beside a result of no keyframe.
TEST(ScenesRange, ARangeWithoutAKeyframeIsOneSceneWithoutAClass)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    const auto run = e2e::runScenes({"detect", video(), "--start", "230", "--output-dir", out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("No keyframe in \"" + video() + "\": one scene, with no class"), std::string::npos)
        << run.out;
    EXPECT_EQ(e2e::readFile(out + "/Megamind.csv"), "Keyframe,Class\n");
    const auto rows = e2e::csvRows(e2e::readFile(out + "/Megamind-scenes.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(rows[1][1], "");
    EXPECT_EQ(rows[1][2], "230");
    const auto whole = wholeList();
    EXPECT_EQ(rows[1][3], whole.back()[3]);
    EXPECT_EQ(rows[1][6], whole.back()[6]) << "the end time of the input's last frame";
}

// Each refused with one line: a value that is no place as a rejected command
// line (after the usage line), a range that does not fit the input or the
// result once they are read.
TEST(ScenesRange, BadRangesAreRefusedWithOneLineEach)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("shots"), 5);
    const std::string wanted = "a frame number from 1 or a time as SS.sss or HH:MM:SS.sss";
    const std::string outside = " of --start and --end: the result was not made from that range";
    const std::string out = dir.file("out");
    const struct {
        std::vector<std::string> words;
        int status;
        std::string line;
    } cases[] = {
        {{"list", e2e::sample_result, video(), "--start", "0"}, 1, "--start must be " + wanted + ", not \"0\""},
        {{"split", e2e::sample_result, video(), out, "--end", "4.5s"}, 1,
         "--end must be " + wanted + ", not \"4.5s\""},
        {{"images", e2e::sample_result, video(), out, "--start", "20", "--end", "10"}, 1,
         "--end 10 must come after --start 20"},
        {{"detect", video(), "--output-dir", out, "--start", "6.0", "--end", "00:00:05.000"}, 1,
         "--end 00:00:05.000 must come after --start 6.0"},
        {{"list", e2e::sample_result, video(), "--start", "271"}, 2,
         "Error: --start 271 lies past the last frame of video \"" + video() + "\", which holds 270 frames"},
        {{"list", e2e::sample_result, video(), "--start", "150", "--end", "1.0"}, 2,
         "Error: --start 150 and --end 1.0 leave no frame of video \"" + video() + "\" between them"},
        {{"list", e2e::sample_result, dir.file("shots"), "--end", "0.1"}, 2,
         "Error: --end 0.1 is a time, and the frames of folder \"" + dir.file("shots") +
             "\" have none: give a frame number"},
        {{"list", e2e::sample_result, video(), "--start", "100"}, 2, "Error: keyframe 99 lies outside frames 100 to 270" + outside},
        {{"split", "--copy", e2e::sample_result, video(), out, "--end", "200"}, 2,
         "Error: keyframe 201 lies outside frames 1 to 200" + outside},
        {{"images", e2e::sample_result, video(), out, "--start", "4.2"}, 2,
         "Error: keyframe 99 lies outside frames 101 to 270" + outside},
        {{"report", e2e::sample_result, video(), out, "--end", "225"}, 2,
         "Error: keyframe 226 lies outside frames 1 to 225" + outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto run = e2e::runScenes(c.words);
        EXPECT_EQ(run.status, c.status) << run.out;
        const auto lines = e2e::lines(run.out);
        ASSERT_EQ(lines.size(), c.status == 1 ? 2u : 1u) << run.out;
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_FALSE(boost::filesystem::exists(out)) << "nothing was made";
    }
}
