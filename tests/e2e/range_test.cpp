// orvane --start and --end: a part of the input runs, its frames numbered as
// a run over the whole input numbers them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "formats/result_csv.h"
#include "formats/run_report.h"
#include "run_orvane.h"
#include "trace_rows.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;
const std::string sample_video = ORVANE_EXAMPLES "/data/Megamind.avi";
// The sample's frames 60 to 220, a keyframe every 12 frames (tests/CMakeLists.txt).
const std::string gop12_video = ORVANE_TEST_VIDEOS "/gop12.mp4";

// The feature classes example with a keyframe trace, in `dir`.
std::string tracedSettings(const e2e::TempDir& dir)
{
    std::string text = e2e::readFile(examples + "/feature-classes.json");
    const std::string opening = "\"ProcessTracksStage\": {";
    const auto at = text.find(opening);
    EXPECT_NE(at, std::string::npos);
    text.insert(at + opening.size(), "\"trace_file\": \"keyframe-trace.csv\", ");
    return dir.write("traced.json", text);
}

struct TracedRun {
    e2e::RunResult result;
    std::vector<std::uint64_t> keyframes;
    std::vector<std::uint64_t> traced_frames; // the keyframe trace's frame numbers
    std::string trace;                        // the whole trace file
    formats::RunReport report;
};

// A traced run of the feature classes example on `input`, in a folder of its own.
TracedRun runTraced(const std::string& input, const std::vector<std::string>& range)
{
    e2e::TempDir dir;
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    std::vector<std::string> arguments{"-p", examples + "/feature-classes.xml", "-s", tracedSettings(dir),
                                       "-i", input, "--report", dir.file("report.json")};
    arguments.insert(arguments.end(), range.begin(), range.end());
    TracedRun run;
    run.result = e2e::runOrvane(arguments, options);
    if (boost::filesystem::exists(dir.file("feature-classes.csv")))
        for (const auto& row : formats::readKeyframeClasses(dir.file("feature-classes.csv")))
            run.keyframes.push_back(row.keyframe);
    run.trace = e2e::readFile(dir.file("keyframe-trace.csv"));
    for (const auto& row : e2e::readCsvRows(dir.file("keyframe-trace.csv")).rows)
        run.traced_frames.push_back(std::stoull(row.at("Frame")));
    run.report = formats::readRunReport(dir.file("report.json"));
    return run;
}

} // namespace

// A range that starts 30 frames before a hard cut finds that cut at the
// frame number a whole run finds it on the sample clip (MPEG-4 in AVI, its
// whole run's result stored); on an H.264 video whose seek lands between
// keyframes the range's first frame is its start, and the trace and the
// report say so. Whether the H.264 copy's cut stands out of a fresh start's
// 30 frames as it does out of the whole run's is the detector's matter, not
// the range's: the tracks' scores depend on how long the tracks have run,
// and x264 encodes the copy differently with each number of CPUs (the
// frames themselves are compared after a seek in VideoRangeTest).
TEST(Range, FindsACutAtTheFrameAWholeRunFindsIt)
{
    for (const std::string& video : {sample_video, gop12_video}) {
        SCOPED_TRACE(video);
        if (!boost::filesystem::exists(video))
            continue; // not made without ffmpeg
        std::vector<std::uint64_t> whole_keyframes;
        if (video == sample_video) {
            for (const auto& row : formats::readKeyframeClasses(ORVANE_TEST_DATA "/feature-classes.csv"))
                whole_keyframes.push_back(row.keyframe);
        } else {
            const TracedRun whole = runTraced(video, {});
            ASSERT_EQ(whole.result.status, 0) << whole.result.out;
            EXPECT_EQ(whole.report.first_frame, boost::make_optional<std::uint64_t>(1));
            EXPECT_EQ(whole.report.last_frame, boost::make_optional(whole.report.frames));
            whole_keyframes = whole.keyframes;
        }
        ASSERT_GT(whole_keyframes.size(), 1u);
        const std::uint64_t cut = whole_keyframes[1];
        const std::uint64_t start = cut - 30, end = cut + 5;
        const TracedRun part = runTraced(video, {"--start", std::to_string(start), "--end", std::to_string(end)});
        ASSERT_EQ(part.result.status, 0) << part.result.out;
        if (video == sample_video) {
            EXPECT_EQ(part.keyframes, std::vector<std::uint64_t>{cut});
        }
        ASSERT_FALSE(part.traced_frames.empty());
        EXPECT_EQ(part.traced_frames.front(), start);
        EXPECT_EQ(part.traced_frames.back(), end);
        EXPECT_EQ(part.traced_frames.size(), end - start + 1);
        EXPECT_EQ(part.report.frames, end - start + 1);
        EXPECT_EQ(part.report.first_frame, boost::make_optional(start));
        EXPECT_EQ(part.report.last_frame, boost::make_optional(end));
    }
}

// The same range of the video and of its frames in a folder (decoded from
// the first frame) gives the same trace to the last digit of every score:
// the video's range starts at the very frame a whole reading gives that
// number, not one next to it. A scene's Start Time as the scene list gives
// it starts a range at that scene's first frame.
TEST(Range, AVideoRangeSeesTheFramesOfTheSameRangeOfItsFrames)
{
    const std::vector<std::string> range{"--start", "140", "--end", "160"};
    const TracedRun video = runTraced(sample_video, range);
    const TracedRun folder = runTraced(ORVANE_SAMPLE_FRAMES, range);
    ASSERT_EQ(video.result.status, 0) << video.result.out;
    ASSERT_EQ(folder.result.status, 0) << folder.result.out;
    EXPECT_EQ(video.keyframes, folder.keyframes);
    EXPECT_EQ(video.traced_frames.front(), 140u);
    EXPECT_EQ(video.trace, folder.trace);

    e2e::RunOptions options;
    options.program = ORVANE_SCENES_BINARY;
    const auto list = e2e::runOrvane({"list", ORVANE_TEST_DATA "/feature-classes.csv", sample_video}, options);
    ASSERT_EQ(list.status, 0) << list.out;
    const auto rows = e2e::lines(list.out);
    ASSERT_GE(rows.size(), 4u);
    std::vector<std::string> scene; // scene 2: Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,...
    std::stringstream fields(rows[3]);
    for (std::string field; std::getline(fields, field, ',');)
        scene.push_back(field);
    ASSERT_GE(scene.size(), 7u);
    const TracedRun by_time = runTraced(sample_video, {"--start", scene[5], "--end", scene[6]});
    ASSERT_EQ(by_time.result.status, 0) << by_time.result.out;
    ASSERT_FALSE(by_time.traced_frames.empty());
    EXPECT_EQ(std::to_string(by_time.traced_frames.front()), scene[2]);
    EXPECT_EQ(std::to_string(by_time.traced_frames.back()), scene[3]);
}

// Each bad range is refused before any frame runs, with one line naming
// what is wrong: a value that is no place as a rejected command line, a
// range that does not fit the input once it is opened.
TEST(Range, BadRangesAreRefusedWithOneLineEach)
{
    const std::string wanted = "a frame number from 1 or a time as SS.sss or HH:MM:SS.sss";
    const std::string frames = ORVANE_SAMPLE_FRAMES;
    const struct {
        std::string input;
        std::vector<std::string> range;
        int status;
        std::string line; // the last
    } cases[] = {
        {sample_video, {"--start", "0"}, 1, "--start must be " + wanted + ", not \"0\""},
        {sample_video, {"--start=-30"}, 1, "--start must be " + wanted + ", not \"-30\""},
        {sample_video, {"--end", "4.5s"}, 1, "--end must be " + wanted + ", not \"4.5s\""},
        {sample_video, {"--start", "20", "--end", "10"}, 1, "--end 10 must come after --start 20"},
        {sample_video, {"--start", "271"}, 2,
         "Error: --start 271 lies past the last frame of video \"" + sample_video + "\""},
        {sample_video, {"--start", "00:01:00.000"}, 2,
         "Error: --start 00:01:00.000 lies past the last frame of video \"" + sample_video + "\""},
        {sample_video, {"--start", "125", "--end", "1.0"}, 2,
         "Error: --start 125 and --end 1.0 leave no frame of video \"" + sample_video + "\" between them"},
        {frames, {"--start", "271"}, 2,
         "Error: --start 271 lies past the last frame of folder \"" + frames + "\", which holds 270 files"},
        {frames, {"--end", "5.0"}, 2,
         "Error: --end 5.0 is a time, and the frames of folder \"" + frames + "\" have none: give a frame number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range[0] + (c.range.size() > 1 ? " " + c.range[1] : ""));
        std::vector<std::string> arguments{"-p", examples + "/keyframes.xml", "-s", examples + "/keyframes.json",
                                           "-i", c.input};
        arguments.insert(arguments.end(), c.range.begin(), c.range.end());
        const auto result = e2e::runOrvane(arguments);
        EXPECT_EQ(result.status, c.status);
        const auto out = e2e::lines(result.out);
        // A rejected command line comes after the usage line.
        ASSERT_EQ(out.size(), c.status == 1 ? 2u : 1u) << result.out;
        EXPECT_EQ(out.back(), c.line);
    }
}
