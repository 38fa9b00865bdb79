// Keyframe detection run by the real binary: headless on the sample clip,
// and with the debug window on a virtual display driven by synthetic keys.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pipeline/config_files.h"
#include "run_orvane.h"
#include "xwd_image.h"

namespace fs = boost::filesystem;

namespace {

// The pipeline and settings of every run here; a variant changes settings
// through settingsWith().
const std::string keyframe_pipeline = ORVANE_TEST_DATA "/keyframes/pipeline.xml";
const std::string keyframe_settings = ORVANE_TEST_DATA "/keyframes/settings.json";
// The same chain with the keyframes classed and written to "keyframes.csv".
const std::string classes_pipeline = ORVANE_TEST_DATA "/keyframes/classes-pipeline.xml";
const std::string window_leaks = ORVANE_TEST_DATA "/keyframes/window-leaks.supp";

std::string settingsWith(const e2e::TempDir& dir, const std::string& path,
                         const std::string& value)
{
    auto tree = pipeline::readSettingsFile(keyframe_settings);
    tree->put(path, value);
    std::ostringstream text;
    boost::property_tree::write_json(text, *tree);
    return dir.write("settings.json", text.str());
}

bool endsWithTheRateLine(const e2e::RunResult& result)
{
    const auto out = e2e::lines(result.out);
    return !out.empty() && std::regex_match(out.back(), std::regex("fps: [0-9.e+-]+s"));
}

enum class Keys {
    press,      // press a key every tenth of a second once the window is up
    hold_first, // first check that the run waits, then press as above
    interrupt,  // press nothing; once the run waits, send it SIGINT
    screenshots // a screenshot of the window waiting, a key, another, then press as above
};

struct WindowedRun {
    e2e::RunResult result;
    bool window_seen = false; // a window titled "blah" appeared
    bool held = false;        // the run was still waiting a while after it appeared
    cv::Mat first_screenshot, second_screenshot; // in screenshots mode, of the window
    long ms_after_signal = -1; // in interrupt mode, from SIGINT to the run's end
};

// Runs orvane on a virtual display of its own while a loop finds the window
// "blah" with xdotool, gives it the focus and presses space in it until the
// run ends. The screenshots (xwd) are left in the marks folder as first.xwd
// and second.xwd, each taken a second after the run came to a halt.
// The server picks its display number itself (-displayfd), under its own
// lock, so parallel tests never race for a free number; xvfb-run's search
// for one could hand the same number to two servers. -noreset keeps the
// server as it is when a client leaves: the key loop connects and leaves
// many times, and a server that reset in between could drop the run's own
// connection attempt.
// The run is bounded by `timeout`, so a hang ends as a failed run and the
// server is still stopped; a run that catches the time-out's SIGTERM and
// still hangs is killed 5 s later. timeout passes SIGINT on to orvane. In a
// sanitizer build the leaks Qt's platform libraries leave at exit are
// suppressed.
const char* key_driver = R"sh(
marks=$1; mode=$2; limit=$3; leaks=$4; shift 4
export LSAN_OPTIONS="suppressions=$leaks${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 \
    3>"$marks/display" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server"' EXIT
# The number is written once the server takes connections.
for attempt in $(seq 300); do
    [ -s "$marks/display" ] && break
    kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 125; }
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$marks/display")"
unset WAYLAND_DISPLAY XAUTHORITY
for attempt in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
timeout -k 5 "$limit" "$@" &
run=$!
while kill -0 "$run" 2>/dev/null; do
    window=$(xdotool search --name '^blah$' 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        if [ ! -e "$marks/seen" ]; then
            : > "$marks/seen"
            if [ "$mode" != press ]; then
                sleep 2
                if kill -0 "$run" 2>/dev/null; then : > "$marks/held"; fi
            fi
            if [ "$mode" = screenshots ]; then
                sleep 1
                xwd -silent -id "$window" > "$marks/first.xwd"
                xdotool windowfocus "$window" key space 2>/dev/null
                sleep 1
                xwd -silent -id "$window" > "$marks/second.xwd"
            fi
            if [ "$mode" = interrupt ]; then
                start=$(date +%s%N)
                kill -INT "$run"
                wait "$run"
                status=$?
                echo $(( ($(date +%s%N) - start) / 1000000 )) > "$marks/after_signal_ms"
                exit $status
            fi
        fi
        xdotool windowfocus "$window" key space 2>/dev/null
    fi
    sleep 0.1
done
wait "$run"
)sh";

WindowedRun runWithWindow(const std::string& settings, const std::string& frames, Keys keys,
                          const std::string& pipeline_file = keyframe_pipeline,
                          const std::string& working_directory = "")
{
    // Missing tools fail the test: a silent skip would hide that the window
    // path went untested.
    std::map<std::string, std::string> tools;
    std::vector<std::string> needed = {"Xvfb", "xdotool", "bash", "timeout"};
    if (keys == Keys::screenshots)
        needed.push_back("xwd");
    for (const auto& name : needed) {
        tools[name] = e2e::findProgram(name);
        if (tools[name].empty())
            ADD_FAILURE() << name << " is not installed; run scripts/setup-dependencies --tests";
    }
    WindowedRun run;
    if (::testing::Test::HasFailure())
        return run;

    const char* mode = keys == Keys::press        ? "press"
                       : keys == Keys::hold_first ? "hold_first"
                       : keys == Keys::interrupt  ? "interrupt"
                                                  : "screenshots";
    e2e::TempDir marks;
    e2e::RunOptions options;
    options.program = tools["bash"];
    options.working_directory = working_directory;
    options.timeout_seconds = 180; // last resort; the inner limit comes first
    run.result = e2e::runOrvane({"-c", key_driver, "bash", marks.path().string(), mode, "90",
                                 window_leaks, ORVANE_BINARY, "-p", pipeline_file, "-s", settings,
                                 "-i", frames},
                                options);
    run.window_seen = fs::exists(marks.file("seen"));
    run.held = fs::exists(marks.file("held"));
    run.first_screenshot = e2e::readXwdImage(marks.file("first.xwd"));
    run.second_screenshot = e2e::readXwdImage(marks.file("second.xwd"));
    if (fs::exists(marks.file("after_signal_ms")))
        run.ms_after_signal = std::stol(e2e::readFile(marks.file("after_signal_ms")));
    return run;
}

} // namespace

TEST(KeyframeRun, SampleClipRunsHeadless)
{
    e2e::RunOptions options;
    options.timeout_seconds = 120;
    const auto result = e2e::runOrvane(
        {"-p", keyframe_pipeline, "-s", keyframe_settings, "-i", ORVANE_SAMPLE_FRAMES}, options);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(e2e::lines(result.out).size(), 1u) << result.out;
    EXPECT_TRUE(endsWithTheRateLine(result)) << result.out;
    EXPECT_EQ(result.err, "");
}

// Every frame a keyframe: were the window touched without a display, Qt
// would abort, and a wait for a key would never end.
TEST(KeyframeRun, KeyframesDoNotWaitWithoutADisplay)
{
    e2e::TempDir dir;
    const auto settings = settingsWith(dir, "ProcessTracksStage.filter_buffer_size", "0");
    e2e::linkSampleFrames(dir.path() / "frames", 20);
    e2e::RunOptions options;
    options.timeout_seconds = 60;
    const auto result =
        e2e::runOrvane({"-p", keyframe_pipeline, "-s", settings, "-i", dir.file("frames")}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(endsWithTheRateLine(result)) << result.out;
}

TEST(KeyframeRun, FrameOfAnotherSizeStopsTheRun)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.path() / "frames", 3);
    cv::imwrite(dir.file("frames/frame_00004.png"), cv::Mat(40, 60, CV_8UC3, cv::Scalar::all(90)));
    const auto result = e2e::runOrvane(
        {"-p", keyframe_pipeline, "-s", keyframe_settings, "-i", dir.file("frames")});
    EXPECT_EQ(result.status, 3) << result.out;
    // One line, in the run's own words.
    EXPECT_EQ(result.out, "Error: Run stopped after 4 frames: stage TrackFeaturesStage cannot work on \"" +
                              dir.file("frames/frame_00004.png") +
                              "\": its \"grey\" image is 60x40 pixels, unlike the 720x528 of the frames before "
                              "it; it follows features only between frames of one size\n");
}

TEST(KeyframeWindow, SampleClipRunsWithTheWindowAndKeyPresses)
{
    // The window must change nothing in the result: the classes written
    // with it equal those of a headless run.
    e2e::TempDir windowed, headless;
    const auto run = runWithWindow(keyframe_settings, ORVANE_SAMPLE_FRAMES, Keys::press,
                                   classes_pipeline, windowed.path().string());
    EXPECT_TRUE(run.window_seen) << "no window \"blah\" appeared\n" << run.result.err;
    EXPECT_FALSE(run.result.timed_out);
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_TRUE(endsWithTheRateLine(run.result)) << run.result.out;
    // Qt's own warnings (its timers stopped from another thread as the
    // process ends, XDG_RUNTIME_DIR unset) stay off the terminal.
    if (!e2e::sanitized_build) {
        EXPECT_EQ(run.result.err, "");
    }

    e2e::RunOptions options;
    options.working_directory = headless.path().string();
    const auto headless_run = e2e::runOrvane(
        {"-p", classes_pipeline, "-s", keyframe_settings, "-i", ORVANE_SAMPLE_FRAMES}, options);
    EXPECT_EQ(headless_run.status, 0) << headless_run.out;
    const std::string headless_csv = e2e::readFile(headless.file("keyframes.csv"));
    EXPECT_GT(e2e::lines(headless_csv).size(), 2u) << headless_csv;
    EXPECT_EQ(e2e::readFile(windowed.file("keyframes.csv")), headless_csv);
}

TEST(KeyframeWindow, AKeyframeWaitsForAKey)
{
    e2e::TempDir dir;
    // Every frame is a keyframe, the first one included.
    const auto settings = settingsWith(dir, "ProcessTracksStage.filter_buffer_size", "0");
    e2e::linkSampleFrames(dir.path() / "frames", 3);
    const auto run = runWithWindow(settings, dir.file("frames"), Keys::hold_first);
    EXPECT_TRUE(run.window_seen) << "no window \"blah\" appeared\n" << run.result.err;
    EXPECT_TRUE(run.held) << "the run did not wait for a key";
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_TRUE(endsWithTheRateLine(run.result)) << run.result.out;
}

TEST(KeyframeWindow, AnInterruptEndsTheWaitForAKeyPromptly)
{
    // Every frame is a keyframe and no key comes: the run holds on frame 1
    // with frame 2 waiting in the full buffer when SIGINT arrives.
    e2e::TempDir dir, windowed, headless;
    const auto settings = settingsWith(dir, "ProcessTracksStage.filter_buffer_size", "0");
    e2e::linkSampleFrames(dir.path() / "frames", 5);
    const auto run = runWithWindow(settings, dir.file("frames"), Keys::interrupt,
                                   classes_pipeline, windowed.path().string());
    EXPECT_TRUE(run.window_seen) << "no window \"blah\" appeared\n" << run.result.err;
    EXPECT_TRUE(run.held) << "the run did not wait for a key";
    EXPECT_EQ(run.result.status, 130) << run.result.out << run.result.err;
    EXPECT_EQ(run.result.out, "Warning: settings file \"" + settings +
                                  "\": member \"ProcessTracksStage\", key \"filter_buffer_size\": 0 "
                                  "keeps no scores to judge a frame by, so every frame is a keyframe\n"
                                  "Error: Run interrupted by SIGINT after 1 frame\n");
    EXPECT_GE(run.ms_after_signal, 0);
    EXPECT_LT(run.ms_after_signal, 3000);

    // Frame 1 finished: its CSV is that of a whole run over frame 1 alone.
    e2e::linkSampleFrames(dir.path() / "first", 1);
    e2e::RunOptions options;
    options.working_directory = headless.path().string();
    const auto one_frame = e2e::runOrvane(
        {"-p", classes_pipeline, "-s", settings, "-i", dir.file("first")}, options);
    EXPECT_EQ(one_frame.status, 0) << one_frame.out;
    const std::string expected = e2e::readFile(headless.file("keyframes.csv"));
    EXPECT_EQ(e2e::lines(expected).size(), 2u) << expected;
    EXPECT_EQ(e2e::readFile(windowed.file("keyframes.csv")), expected);
}

namespace {

// Where the grey frame shows in a screenshot of the window, unchanged but
// for a level of rounding; the window may be cut off at the screen's right
// edge, so its left part is looked for. An empty rectangle when it is not.
cv::Rect whereTheFrameShows(const cv::Mat& screenshot, const cv::Mat& frame)
{
    const cv::Mat part = frame(cv::Rect(0, 0, std::min(frame.cols, 500), frame.rows));
    cv::Mat grey, match;
    cv::cvtColor(screenshot, grey, cv::COLOR_BGR2GRAY);
    if (grey.cols < part.cols || grey.rows < part.rows)
        return {};
    cv::matchTemplate(grey, part, match, cv::TM_SQDIFF);
    cv::Point best;
    cv::minMaxLoc(match, nullptr, nullptr, &best, nullptr);
    const cv::Rect found(best, part.size());
    return cv::norm(grey(found), part, cv::NORM_INF) <= 1 ? found : cv::Rect();
}

// The dark pixels (text) of the screenshot's strip below the image.
int darkPixelsBelow(const cv::Mat& screenshot, const cv::Rect& image)
{
    const int top = image.y + image.height;
    if (top >= screenshot.rows)
        return 0;
    cv::Mat grey;
    cv::cvtColor(screenshot(cv::Rect(0, top, screenshot.cols, screenshot.rows - top)), grey,
                 cv::COLOR_BGR2GRAY);
    return cv::countNonZero(grey < 100);
}

} // namespace

// The window says why it holds: its status bar, below the unchanged image,
// names the frame, the score and the band, and tells that the run waits.
TEST(KeyframeWindow, TheStatusBarExplainsEachPauseBesideTheUnchangedImage)
{
    e2e::TempDir dir;
    // Every frame is a keyframe: the run holds on both frames.
    const auto settings = settingsWith(dir, "ProcessTracksStage.filter_buffer_size", "0");
    e2e::linkSampleFrames(dir.path() / "frames", 2, 100);
    const auto frames = e2e::sampleFrames();
    const auto run = runWithWindow(settings, dir.file("frames"), Keys::screenshots);
    EXPECT_TRUE(run.window_seen) << "no window \"blah\" appeared\n" << run.result.err;
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    ASSERT_FALSE(run.first_screenshot.empty()) << "no screenshot of the first keyframe";
    ASSERT_FALSE(run.second_screenshot.empty()) << "no screenshot of the second keyframe";
    ASSERT_EQ(run.first_screenshot.size(), run.second_screenshot.size());

    const cv::Rect first = whereTheFrameShows(run.first_screenshot,
                                              cv::imread(frames[100], cv::IMREAD_GRAYSCALE));
    const cv::Rect second = whereTheFrameShows(run.second_screenshot,
                                               cv::imread(frames[101], cv::IMREAD_GRAYSCALE));
    ASSERT_FALSE(first.empty()) << "the first frame is not shown as it is";
    ASSERT_FALSE(second.empty()) << "the second frame is not shown as it is";
    EXPECT_EQ(first, second);

    // A line of text below the image, another one for the next frame.
    EXPECT_GT(darkPixelsBelow(run.first_screenshot, first), 50);
    const int strip_top = first.y + first.height;
    const cv::Rect strip(0, strip_top, run.first_screenshot.cols,
                         run.first_screenshot.rows - strip_top);
    EXPECT_GT(cv::norm(run.first_screenshot(strip), run.second_screenshot(strip), cv::NORM_L1), 0)
        << "the status bar says the same on both frames";
}
