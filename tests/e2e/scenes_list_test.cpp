// orvane-scenes list: the scenes of a result with their frames and the
// times the video itself gives them.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scene_videos.h"

namespace {

// Runs the list command as a separate program and checks what it prints against a second source:
// ffprobe's frame times, a frame rate given on the command line, or the pictures ffmpeg seeks to.
// A test gets its output through runScenes and usually splits it with csvRows; row 0 is then the
// header, so scene n stands in row n + 1. Row counts are mostly asserted before a row is indexed,
// because a failed ASSERT ends the test there. Times are printed to the millisecond, so a
// comparison with an unrounded time allows 0.0005 s, while two outputs of the program are compared
// as exact text.
const std::string list_header =
    "Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,Start Seconds,End Seconds";

// HH:MM:SS.mmm back into seconds.
double timecodeSeconds(const std::string& code)
{
    EXPECT_EQ(code.size(), 12u) << code;
    EXPECT_TRUE(code[2] == ':' && code[5] == ':' && code[8] == '.') << code;
    // The fixed width puts each field at a fixed offset: "00:00:03.920" gives 0 hours, 0 minutes,
    // 3 seconds and 920 / 1000, so 3.92.
    return std::stoi(code.substr(0, 2)) * 3600.0 + std::stoi(code.substr(3, 2)) * 60.0 +
           std::stoi(code.substr(6, 2)) + std::stoi(code.substr(9, 3)) / 1000.0;
}

// Holds no state of its own; it only carries the video of each instance to the test body through
// GetParam.
class SceneListOfAVideo : public testing::TestWithParam<e2e::SceneVideo> {
};

} // namespace

// Walks the scenes in order and carries the expected next frame and the previous end time along,
// so a gap, an overlap or a reordering fails at the scene where it occurs.
TEST_P(SceneListOfAVideo, CoversEveryFrameOnceAtTheVideosOwnTimes)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing: scripts/setup-dependencies --tests installs it";
    const auto& video = GetParam();
    const auto probed = e2e::probeFrames(video.path);
    // Asserted, not expected: the code below indexes probed by frame number and reads its last two
    // entries.
    ASSERT_EQ(probed.size(), 270u);

    const auto run = e2e::runScenes({"list", e2e::sample_result, video.path});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const auto rows = e2e::csvRows(run.out);
    ASSERT_EQ(rows.size(), 6u) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), list_header);

    // Scene 0 lies before the first keyframe and so has no class. Scenes 3 and 4 share class 2: a
    // keyframe starts a new scene even when the class stays the same.
    const std::vector<std::string> classes = {"", "0", "1", "2", "2"};
    std::size_t next_frame = 1;
    // No scene ends before time 0, so -1 marks that there is no previous scene to compare with
    // yet.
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
        // Both ends belong to the scene, hence the + 1: frames 1 to 98 are 98 frames.
        EXPECT_EQ(std::stoul(row[4]), last - first + 1);
        next_frame = last + 1;

        const double start = std::stod(row[7]), end = std::stod(row[8]);
        // Both columns must give the same rounded time, so the tolerance covers only the
        // floating-point error of adding up the fields, not another rounding.
        EXPECT_NEAR(timecodeSeconds(row[5]), start, 1e-9);
        EXPECT_NEAR(timecodeSeconds(row[6]), end, 1e-9);
        EXPECT_LT(start, end);
        // Exact equality of doubles works here because both are parsed from printed decimals: the
        // same text gives the same value.
        if (previous_end >= 0) {
            EXPECT_EQ(start, previous_end) << "a scene ends where the next begins";
        }
        previous_end = end;
        // Frame numbers count from 1 and probed from 0, so frame `first` is probed[first - 1]. Its
        // start is compared only once it is known to have a time.
        ASSERT_TRUE(probed[first - 1].timed);
        EXPECT_NEAR(start, probed[first - 1].start, 0.0005);
        // probed[last] is the frame after the scene's last one, and its start is when the scene
        // ends. The final scene has no such frame; its end is checked after the loop.
        if (last < probed.size()) {
            EXPECT_NEAR(end, probed[last].start, 0.0005);
        }
    }
    EXPECT_EQ(next_frame, 271u) << "the last scene runs to the end";
    // The last frame lasts as long as ffprobe says, or as its predecessor.
    const auto& last = probed.back();
    const auto& before = probed[probed.size() - 2];
    // Without a time of its own the last frame starts when its predecessor ends. At 25 frames a
    // second frame 269 starts at 10.72 s and lasts 0.04 s, which puts frame 270 at 10.76 s and the
    // end at 10.80 s.
    const double last_start = last.timed ? last.start : before.start + before.duration;
    const double last_duration = last.duration > 0 ? last.duration : before.duration;
    EXPECT_NEAR(previous_end, last_start + last_duration, 0.0005);
}

// The last argument names each instance after its video instead of its index. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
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
    // Checks the premise first: with a constant rate the test could not tell real times from
    // computed ones. Going from 1/24 s to 1/8 s a frame triples the step, so 2.5 leaves some room.
    ASSERT_GT(last_step, 2.5 * first_step) << "the test video has a constant rate";

    const auto rows = e2e::csvRows(e2e::runScenes({"list", e2e::sample_result, e2e::variableRateVideo().path}).out);
    ASSERT_EQ(rows.size(), 6u);
    // Scene 4 starts at frame 226: about (225 + 225^2/300) / 24 = 16.4 s in,
    // not 225 / 24 = 9.4 s.
    EXPECT_NEAR(std::stod(rows[5][7]), probed[225].start, 0.0005);
    // Does not rest on ffprobe: 15 lies between the 9.4 s of the nominal rate and the true 16.4 s.
    EXPECT_GT(std::stod(rows[5][7]), 15.0);
}

// Images carry no times, so frame n starts at (n - 1) / fps and a scene ends at its last frame's
// number / fps.
TEST(SceneList, AFolderOfFramesTakesItsTimesFromTheFrameRateGiven)
{
    const auto timed = e2e::runScenes({"list", "--fps", "25", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(timed.status, 0) << timed.out;
    const auto rows = e2e::csvRows(timed.out);
    ASSERT_EQ(rows.size(), 6u) << timed.out;
    // Scene 0 ends at 98 / 25 = 3.92 s; scene 4 starts at 225 / 25 = 9 s and ends at 270 / 25 =
    // 10.8 s.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "", "1", "98", "98", "00:00:00.000",
                                                 "00:00:03.920", "0.000", "3.920"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"4", "2", "226", "270", "45", "00:00:09.000",
                                                 "00:00:10.800", "9.000", "10.800"}));

    // Without --fps the command still succeeds and keeps every column, so a reader of the CSV can
    // count on nine fields in either case.
    const auto untimed = e2e::runScenes({"list", e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(untimed.status, 0) << untimed.out;
    const auto bare = e2e::csvRows(untimed.out);
    ASSERT_EQ(bare.size(), 6u);
    for (std::size_t row = 1; row < bare.size(); ++row) {
        // The first five columns are scene, class and frames, which must not depend on the rate;
        // the four after them are times and must be empty, not zero.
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
    // One line for each of the five scenes, plus the two brackets.
    ASSERT_EQ(out.size(), 7u) << json.out;
    EXPECT_EQ(out.front(), "[");
    EXPECT_EQ(out.back(), "]");
    for (std::size_t scene = 0; scene < 5; ++scene) {
        const auto& row = csv[scene + 1];
        // Builds the line from the CSV fields, so the two formats must agree digit for digit.
        // Numbers go in unquoted, only the two timecodes are quoted, an empty class becomes null,
        // and the last object has no comma after it.
        const std::string expected =
            "  {\"scene\": " + row[0] + ", \"class\": " + (row[1].empty() ? "null" : row[1]) +
            ", \"first_frame\": " + row[2] + ", \"last_frame\": " + row[3] + ", \"frames\": " + row[4] +
            ", \"start_time\": \"" + row[5] + "\", \"end_time\": \"" + row[6] +
            "\", \"start_seconds\": " + row[7] + ", \"end_seconds\": " + row[8] + "}" +
            (scene < 4 ? "," : "");
        EXPECT_EQ(out[scene + 1], expected);
    }
    // Unknown times are null in JSON, where the CSV leaves the fields empty.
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
    // Nothing else may remain in the folder, such as a temporary file used while writing.
    EXPECT_EQ(e2e::folderNames(dir.path().string()), std::vector<std::string>{"scenes.csv"});
}

// As orvane, orvane-sheet and orvane-plot write their files: the file a
// link leads to is replaced and the link stays; a pipe and a device are
// written in place and stay what they are.
TEST(SceneList, OutputGoesThroughALinkAndIntoAPipeOrADevice)
{
    e2e::TempDir dir;
    const std::vector<std::string> list = {e2e::sample_result, e2e::sampleVideo().path};
    const auto printed = e2e::runScenes({"list", list[0], list[1]});
    ASSERT_EQ(printed.status, 0) << printed.out;

    // The old content shows whether the write reached the target: had the link itself been
    // replaced, the target would still read "stale".
    const auto target = dir.write("target.csv", "stale\n");
    boost::filesystem::create_symlink(target, dir.file("link.csv"));
    const auto through_link = e2e::runScenes({"list", "-o", dir.file("link.csv"), list[0], list[1]});
    EXPECT_EQ(through_link.status, 0) << through_link.out;
    EXPECT_TRUE(boost::filesystem::is_symlink(dir.file("link.csv")));
    EXPECT_EQ(e2e::readFile(target), printed.out);

    const auto fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before the program opens the pipe, as a shell's would be.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the read end open at once; a blocking open would wait for a writer that is
    // started only further down.
    ASSERT_GE(reader, 0);
    // The pipe has to be drained while the program runs: it holds a limited amount, and a writer
    // blocks once it is full. std::launch::async forces a thread of its own, since a deferred task
    // would start only at get(), after runScenes has returned.
    auto read_all = std::async(std::launch::async, [reader] {
        std::string got;
        char buffer[4096];
        // Until a writer has opened the pipe and closed it again; a program
        // that replaced the pipe instead never comes, and the wait ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A read of 0 means that no writer has the pipe open, both before the program comes
            // and after it has gone; text already received tells the two apart. EAGAIN means a
            // writer is there but has sent nothing yet.
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else if ((n < 0 && errno != EAGAIN) || (n == 0 && !got.empty()))
                break; // a failure, or the writer is done
            else
                ::usleep(1000);
        }
        ::close(reader);
        return got;
    });
    const auto into_fifo = e2e::runScenes({"list", "-o", fifo, list[0], list[1]});
    EXPECT_EQ(into_fifo.status, 0) << into_fifo.out;
    EXPECT_EQ(read_all.get(), printed.out);
    struct stat info {};
    // lstat looks at the path itself and follows no link, so a regular file or a link put in the
    // pipe's place would show.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";

    // The device of the program's own standard output, which the test reads.
    struct stat device_before {};
    ASSERT_EQ(::lstat("/dev/stdout", &device_before), 0);
    const auto into_device = e2e::runScenes({"list", "-o", "/dev/stdout", list[0], list[1]});
    EXPECT_EQ(into_device.status, 0) << into_device.out;
    EXPECT_EQ(into_device.out, printed.out);
    struct stat device_after {};
    ASSERT_EQ(::lstat("/dev/stdout", &device_after), 0);
    EXPECT_EQ(device_after.st_mode, device_before.st_mode) << "/dev/stdout is what it was";
    // The inode is compared as well because a replacement of the same type and permissions would
    // leave st_mode unchanged.
    EXPECT_EQ(device_after.st_ino, device_before.st_ino);
}

TEST(SceneList, AResultWithoutKeyframesIsOneSceneZero)
{
    e2e::TempDir dir;
    const auto none = dir.write("none.csv", "Keyframe,Class\n");
    const auto from_first = dir.write("first.csv", "Keyframe,Class\n1,0\n100,1\n");
    const auto whole = e2e::csvRows(e2e::runScenes({"list", none, ORVANE_SAMPLE_FRAMES}).out);
    ASSERT_EQ(whole.size(), 2u);
    // With no keyframe to cut at, scene 0 covers all 270 frames and has no class. The times are
    // empty because the input is a folder without --fps.
    EXPECT_EQ(whole[1], (std::vector<std::string>{"0", "", "1", "270", "270", "", "", "", ""}));
    // A keyframe on the first frame leaves no frames for scene 0.
    const auto cut = e2e::csvRows(e2e::runScenes({"list", from_first, ORVANE_SAMPLE_FRAMES}).out);
    ASSERT_EQ(cut.size(), 3u);
    // Numbering starts at 1 here, as scene 0 is kept for frames before the first keyframe. Scene 1
    // ends at 99, just before the keyframe at 100, and scene 2 holds 270 - 100 + 1 = 171 frames.
    EXPECT_EQ(cut[1], (std::vector<std::string>{"1", "0", "1", "99", "99", "", "", "", ""}));
    EXPECT_EQ(cut[2], (std::vector<std::string>{"2", "1", "100", "270", "171", "", "", "", ""}));
}

namespace {

// What FFmpeg's own command line writes of a video: every frame as it
// comes, or the first frame from `seek` seconds on (an input -ss).
bool ffmpegFrames(const std::string& ffmpeg, const std::string& video, const std::string& seek,
                  const std::string& pngs)
{
    e2e::RunOptions options;
    options.program = ffmpeg;
    // -y lets ffmpeg overwrite without asking, which the caller needs because it writes seek.png
    // anew for each scene.
    std::vector<std::string> arguments{"-v", "error", "-y"};
    if (!seek.empty())
        arguments.insert(arguments.end(), {"-ss", seek});
    // The place of -ss before -i makes it an input seek. passthrough neither repeats nor drops
    // frames to even out the rate, so the nth image is the nth frame.
    arguments.insert(arguments.end(), {"-i", video, "-fps_mode", "passthrough"});
    if (!seek.empty())
        arguments.insert(arguments.end(), {"-frames:v", "1"});
    arguments.push_back(pngs);
    const auto run = e2e::runOrvane(arguments, options);
    EXPECT_EQ(run.status, 0) << run.err;
    // An ASSERT cannot stand in a function that returns a value, so the failure is recorded above
    // and the result lets the caller stop.
    return run.status == 0;
}

} // namespace

// The times count from the start of the video stream, as FFmpeg's -ss
// does: a stream whose stamps begin 10 s in (ffprobe's raw times are 10 s
// more) lists the same times as the file it was copied from, and -ss at a
// scene's start, less the half millisecond the rounding may have added,
// begins with that scene's first frame.
TEST(SceneList, TimesCountFromTheStreamsStartAsFfmpegSeeks)
{
    const std::string ffmpeg = e2e::findProgram("ffmpeg");
    if (ffmpeg.empty() || !e2e::haveFfprobe())
        GTEST_SKIP() << "ffmpeg or ffprobe missing: scripts/setup-dependencies --tests installs them";
    e2e::TempDir dir;
    const std::string offset = dir.file("offset.mp4");
    e2e::RunOptions options;
    options.program = ffmpeg;
    // Copying the stream leaves the encoded pictures untouched and moves only their stamps, so the
    // list can be compared byte for byte with the original's.
    const auto made = e2e::runOrvane({"-v", "error", "-i", e2e::h264Video().path, "-c", "copy",
                                      "-output_ts_offset", "10", offset},
                                     options);
    ASSERT_EQ(made.status, 0) << made.err;
    e2e::RunOptions probe;
    probe.program = ORVANE_FFPROBE;
    const auto raw = e2e::runOrvane({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=start_time", "-of", "csv=p=0", offset},
                                    probe);
    // Confirms that the file's raw stamps really begin 10 s in; otherwise the equal lists below
    // would prove nothing.
    EXPECT_GE(std::stod(raw.out), 10.0) << raw.out;

    const auto plain = e2e::runScenes({"list", e2e::sample_result, e2e::h264Video().path});
    const auto shifted = e2e::runScenes({"list", e2e::sample_result, offset});
    ASSERT_EQ(shifted.status, 0) << shifted.out;
    EXPECT_EQ(shifted.out, plain.out);
    const auto rows = e2e::csvRows(shifted.out);
    ASSERT_EQ(rows.size(), 6u) << shifted.out;
    EXPECT_EQ(rows[1][7], "0.000");

    ASSERT_TRUE(ffmpegFrames(ffmpeg, offset, "", dir.file("all_%03d.png")));
    // Scene 0 is left out: it starts at 0.000, and half a millisecond less would be a negative
    // seek.
    for (std::size_t scene = 1; scene < 5; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const std::size_t first = std::stoul(rows[scene + 1][2]);
        char seek[32], name[32];
        // Four decimals are needed to keep the half millisecond: a start of 3.920 becomes 3.9195.
        std::snprintf(seek, sizeof seek, "%.4f", std::stod(rows[scene + 1][7]) - 0.0005);
        std::snprintf(name, sizeof name, "all_%03zu.png", first);
        ASSERT_TRUE(ffmpegFrames(ffmpeg, offset, seek, dir.file("seek.png")));
        const cv::Mat sought = cv::imread(dir.file("seek.png")), expected = cv::imread(dir.file(name));
        // imread reports a failure by an empty matrix, not an exception, so this comes before the
        // comparison.
        ASSERT_FALSE(sought.empty() || expected.empty());
        // NORM_INF is the largest difference in any channel of any pixel; 0 means the pictures are
        // identical.
        EXPECT_EQ(cv::norm(sought, expected, cv::NORM_INF), 0) << "-ss " << seek;
    }
}
