// orvane-scenes list: the scenes of a result with their frames and the
// times the video itself gives them.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_videos.h"

namespace {

const std::string list_header =
    "Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,Start Seconds,End Seconds";

// HH:MM:SS.mmm back into seconds.
double timecodeSeconds(const std::string& code)
{
    EXPECT_EQ(code.size(), 12u) << code;
    EXPECT_TRUE(code[2] == ':' && code[5] == ':' && code[8] == '.') << code;
    return std::stoi(code.substr(0, 2)) * 3600.0 + std::stoi(code.substr(3, 2)) * 60.0 +
           std::stoi(code.substr(6, 2)) + std::stoi(code.substr(9, 3)) / 1000.0;
}

class SceneListOfAVideo : public testing::TestWithParam<e2e::SceneVideo> {
};

} // namespace

TEST_P(SceneListOfAVideo, CoversEveryFrameOnceAtTheVideosOwnTimes)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing: scripts/setup-dependencies --tests installs it";
    const auto& video = GetParam();
    const auto probed = e2e::probeFrames(video.path);
    ASSERT_EQ(probed.size(), 270u);

    const auto run = e2e::runScenes({"list", e2e::sample_result, video.path});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const auto rows = e2e::csvRows(run.out);
    ASSERT_EQ(rows.size(), 6u) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), list_header);

    const std::vector<std::string> classes = {"", "0", "1", "2", "2"};
    std::size_t next_frame = 1;
    double previous_end = -1;
    for (std::size_t scene = 0; scene < 5; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const auto& row = rows[scene + 1];
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[0], std::to_string(scene));
        EXPECT_EQ(row[1], classes[scene]);
        const std::size_t first = std::stoul(row[2]), last = std::stoul(row[3]);
        EXPECT_EQ(first, next_frame);
        EXPECT_GE(last, first);
        EXPECT_EQ(std::stoul(row[4]), last - first + 1);
        next_frame = last + 1;

        const double start = std::stod(row[7]), end = std::stod(row[8]);
        EXPECT_NEAR(timecodeSeconds(row[5]), start, 1e-9);
        EXPECT_NEAR(timecodeSeconds(row[6]), end, 1e-9);
        EXPECT_LT(start, end);
        if (previous_end >= 0) {
            EXPECT_EQ(start, previous_end) << "a scene ends where the next begins";
        }
        previous_end = end;
        ASSERT_TRUE(probed[first - 1].timed);
        EXPECT_NEAR(start, probed[first - 1].start, 0.0005);
        if (last < probed.size()) {
            EXPECT_NEAR(end, probed[last].start, 0.0005);
        }
    }
    EXPECT_EQ(next_frame, 271u) << "the last scene runs to the end";
    // The last frame lasts as long as ffprobe says, or as its predecessor.
    const auto& last = probed.back();
    const auto& before = probed[probed.size() - 2];
    const double last_start = last.timed ? last.start : before.start + before.duration;
    const double last_duration = last.duration > 0 ? last.duration : before.duration;
    EXPECT_NEAR(previous_end, last_start + last_duration, 0.0005);
}

INSTANTIATE_TEST_SUITE_P(Videos, SceneListOfAVideo,
                         testing::Values(e2e::sampleVideo(), e2e::h264Video(), e2e::variableRateVideo()),
                         [](const testing::TestParamInfo<e2e::SceneVideo>& info) { return info.param.name; });

// Were the times frame number over the nominal rate, this video's would be
// off by seconds: it slows from 24 frames a second to 8.
TEST(SceneList, AVariableFrameRateIsNotTakenForAConstantOne)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    const auto probed = e2e::probeFrames(e2e::variableRateVideo().path);
    ASSERT_EQ(probed.size(), 270u);
    const double first_step = probed[1].start - probed[0].start;
    const double last_step = probed[269].start - probed[268].start;
    ASSERT_GT(last_step, 2.5 * first_step) << "the test video has a constant rate";

    const auto rows = e2e::csvRows(e2e::runScenes({"list", e2e::sample_result, e2e::variableRateVideo().path}).out);
    ASSERT_EQ(rows.size(), 6u);
    // Scene 4 starts at frame 226: about (225 + 225^2/300) / 24 = 16.4 s in,
    // not 225 / 24 = 9.4 s.
    EXPECT_NEAR(std::stod(rows[5][7]), probed[225].start, 0.0005);
    EXPECT_GT(std::stod(rows[5][7]), 15.0);
}

TEST(SceneList, AFolderOfFramesTakesItsTimesFromTheFrameRateGiven)
{
    const auto timed = e2e::runScenes({"list", "--fps", "25", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(timed.status, 0) << timed.out;
    const auto rows = e2e::csvRows(timed.out);
    ASSERT_EQ(rows.size(), 6u) << timed.out;
    EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "", "1", "98", "98", "00:00:00.000",
                                                 "00:00:03.920", "0.000", "3.920"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"4", "2", "226", "270", "45", "00:00:09.000",
                                                 "00:00:10.800", "9.000", "10.800"}));

    const auto untimed = e2e::runScenes({"list", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(untimed.status, 0) << untimed.out;
    const auto bare = e2e::csvRows(untimed.out);
    ASSERT_EQ(bare.size(), 6u);
    for (std::size_t row = 1; row < bare.size(); ++row) {
        EXPECT_EQ(std::vector<std::string>(bare[row].begin(), bare[row].begin() + 5),
                  std::vector<std::string>(rows[row].begin(), rows[row].begin() + 5));
        EXPECT_EQ(std::vector<std::string>(bare[row].begin() + 5, bare[row].end()),
                  std::vector<std::string>(4, ""));
    }
}

TEST(SceneList, JsonHoldsTheSameAsTheCsv)
{
    const auto csv = e2e::csvRows(
        e2e::runScenes({"list", "--fps", "25", e2e::sample_result, ORVANE_SAMPLE_FRAMES}).out);
    const auto json = e2e::runScenes(
        {"list", "--format", "json", "--fps", "25", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(json.status, 0) << json.out;
    const auto out = e2e::lines(json.out);
    ASSERT_EQ(out.size(), 7u) << json.out;
    EXPECT_EQ(out.front(), "[");
    EXPECT_EQ(out.back(), "]");
    for (std::size_t scene = 0; scene < 5; ++scene) {
        const auto& row = csv[scene + 1];
        const std::string expected =
            "  {\"scene\": " + row[0] + ", \"class\": " + (row[1].empty() ? "null" : row[1]) +
            ", \"first_frame\": " + row[2] + ", \"last_frame\": " + row[3] + ", \"frames\": " + row[4] +
            ", \"start_time\": \"" + row[5] + "\", \"end_time\": \"" + row[6] +
            "\", \"start_seconds\": " + row[7] + ", \"end_seconds\": " + row[8] + "}" +
            (scene < 4 ? "," : "");
        EXPECT_EQ(out[scene + 1], expected);
    }
    const auto untimed =
        e2e::runScenes({"list", "--format", "json", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    EXPECT_NE(untimed.out.find("\"start_time\": null, \"end_time\": null, \"start_seconds\": null, "
                               "\"end_seconds\": null}"),
              std::string::npos)
        << untimed.out;
}

TEST(SceneList, OutputGoesToTheFileNamedAndNothingIsPrinted)
{
    e2e::TempDir dir;
    const auto printed = e2e::runScenes({"list", e2e::sample_result, e2e::sampleVideo().path});
    const auto written =
        e2e::runScenes({"list", "-o", dir.file("scenes.csv"), e2e::sample_result, e2e::sampleVideo().path});
    ASSERT_EQ(written.status, 0) << written.out;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(e2e::readFile(dir.file("scenes.csv")), printed.out);
    EXPECT_EQ(e2e::folderNames(dir.path().string()), std::vector<std::string>{"scenes.csv"});
}

TEST(SceneList, AResultWithoutKeyframesIsOneSceneZero)
{
    e2e::TempDir dir;
    const auto none = dir.write("none.csv", "Keyframe,Class\n");
    const auto from_first = dir.write("first.csv", "Keyframe,Class\n1,0\n100,1\n");
    const auto whole = e2e::csvRows(e2e::runScenes({"list", none, ORVANE_SAMPLE_FRAMES}).out);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1], (std::vector<std::string>{"0", "", "1", "270", "270", "", "", "", ""}));
    // A keyframe on the first frame leaves no frames for scene 0.
    const auto cut = e2e::csvRows(e2e::runScenes({"list", from_first, ORVANE_SAMPLE_FRAMES}).out);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[1], (std::vector<std::string>{"1", "0", "1", "99", "99", "", "", "", ""}));
    EXPECT_EQ(cut[2], (std::vector<std::string>{"2", "1", "100", "270", "171", "", "", "", ""}));
}
