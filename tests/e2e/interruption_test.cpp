// SIGINT and SIGTERM during a run: no frame is fed after the signal, the
// frame in progress finishes, the CSV written at the last keyframe stays
// whole, and the run ends with 128 + the signal's number. The same with the
// run held in the debug window is in keyframes_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace fs = boost::filesystem;

namespace {

const std::string examples = ORVANE_EXAMPLES;

// The number of frames an interrupted run reports, or -1 when its output
// does not end with the line of an interrupted run.
long interruptedAfter(const e2e::RunResult& result, const std::string& signal_name)
{
    const auto out = e2e::lines(result.out);
    std::smatch match;
    const std::regex line("Error: Run interrupted by " + signal_name + " after ([0-9]+) frames?");
    return !out.empty() && std::regex_match(out.back(), match, line) ? std::stol(match[1]) : -1;
}

std::size_t csvRows(const std::string& path)
{
    const auto rows = e2e::lines(e2e::readFile(path));
    return rows.empty() ? 0 : rows.size() - 1;
}

// The CSV that a whole run of the pipeline writes over the first `count`
// frames of `frames`.
std::string csvOfAWholeRun(const std::vector<std::string>& arguments, std::size_t count,
                           const std::string& csv_name)
{
    e2e::TempDir dir;
    e2e::linkLoopedSampleFrames(dir.file("frames"), count);
    std::vector<std::string> whole = arguments;
    whole.insert(whole.end(), {"-i", dir.file("frames")});
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result = e2e::runOrvane(whole, options);
    EXPECT_EQ(result.status, 0) << result.out;
    return e2e::readFile(dir.file(csv_name));
}

class Interruption : public testing::TestWithParam<int> {
protected:
    std::string signalName() const { return GetParam() == SIGINT ? "SIGINT" : "SIGTERM"; }
};

} // namespace

TEST_P(Interruption, LeavesTheCsvOfTheFramesRunSoFar)
{
    const std::size_t total = 4 * e2e::sampleFrames().size();
    e2e::TempDir dir;
    e2e::linkLoopedSampleFrames(dir.file("frames"), total);
    const std::vector<std::string> example = {"-p", examples + "/feature-classes.xml", "-s",
                                              examples + "/feature-classes.json"};
    const std::string csv = dir.file("feature-classes.csv");

    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.signal_number = GetParam();
    options.signal_when = [&] { return csvRows(csv) >= 2; };
    std::vector<std::string> arguments = example;
    arguments.insert(arguments.end(), {"-i", dir.file("frames")});
    const auto result = e2e::runOrvane(arguments, options);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << "the run died of the signal instead of stopping";
    EXPECT_EQ(result.status, 128 + GetParam()) << result.out;
    // Frames take milliseconds here: only the one in progress is waited for.
    EXPECT_LT(result.ms_after_signal, 5000);
    const long frames = interruptedAfter(result, signalName());
    ASSERT_GT(frames, 0) << result.out;
    EXPECT_LT(static_cast<std::size_t>(frames), total) << "the signal came after the end";

    // Frames are classed from what came before them, so a whole run over the
    // frames the interrupted one finished writes the same result.
    const std::string written = e2e::readFile(csv);
    EXPECT_GE(e2e::lines(written).size(), 3u) << written;
    EXPECT_EQ(written, csvOfAWholeRun(example, static_cast<std::size_t>(frames),
                                      "feature-classes.csv"));
}

TEST_P(Interruption, FeedsNoFrameAfterTheSignal)
{
    // Slow frames and every frame a keyframe: the CSV lists each frame as it
    // finishes, and the next frame already waits in the buffer.
    e2e::TempDir dir;
    e2e::linkLoopedSampleFrames(dir.file("frames"), 6);
    const std::string pipeline = dir.write("pipeline.xml", R"(
        <ResizeImageStage/>
        <SmoothImageStage/>
        <Parallel>
            <GreyscaleConvertStage/><TrackFeaturesStage/><ProcessTracksStage/>
            <ClassRegionStage/><WriteTagsStage/>
        </Parallel>)");
    std::string text = e2e::readFile(ORVANE_TEST_DATA "/keyframes/settings.json");
    boost::algorithm::replace_first(text, R"("filter_buffer_size": "10")",
                                    R"("filter_buffer_size": "0")");
    boost::algorithm::replace_first(text, "{", R"({
        "ResizeImageStage": {"input_image": "source", "output_image": "big", "resize_factor": 4},
        "SmoothImageStage": {"input_image": "source", "output_image": "blurred",
                             "kernel_size": 61, "kernel_sigma": 20},)");
    const std::string settings = dir.write("settings.json", text);
    const std::string csv = dir.file("keyframes.csv");

    // The signal comes a while after a frame finished, when the driver has
    // surely put the next frame but one into the buffer.
    std::size_t finished_at_signal = 0;
    auto finished_when = std::chrono::steady_clock::now();
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.signal_number = GetParam();
    options.signal_when = [&] {
        const auto now = std::chrono::steady_clock::now();
        const std::size_t finished = csvRows(csv);
        if (finished != finished_at_signal) {
            finished_at_signal = finished;
            finished_when = now;
        }
        return finished > 0 && now - finished_when > std::chrono::milliseconds(100);
    };
    const auto result =
        e2e::runOrvane({"-p", pipeline, "-s", settings, "-i", dir.file("frames")}, options);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 128 + GetParam()) << result.out;
    // Only the frame in progress at the signal finishes; the one waiting in
    // the buffer is taken back.
    const long frames = interruptedAfter(result, signalName());
    EXPECT_EQ(frames, static_cast<long>(finished_at_signal) + 1) << result.out;
    EXPECT_EQ(csvRows(csv), finished_at_signal + 1) << e2e::readFile(csv);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

// One slow frame: an enlarged copy blurred with a wide kernel.
std::string slowFrameSettings(const e2e::TempDir& dir, int resize_factor, int kernel_size)
{
    return dir.write("slow.json",
                     R"({"ResizeImageStage": {"input_image": "source", "resize_factor": )" +
                         std::to_string(resize_factor) + R"(},
                         "SmoothImageStage": {"input_image": "source", "output_image": "blurred",
                                              "kernel_size": )" +
                         std::to_string(kernel_size) + R"(, "kernel_sigma": 100}})");
}

TEST(RepeatedSignal, AtOnceIsOneRequestLaterLeavesAtOnce)
{
    // The signals are timed against the start-up and one slow frame, which a
    // sanitizer stretches beyond any fixed delay.
    if (e2e::sanitized_build)
        GTEST_SKIP() << "timed against a slow frame; not meaningful under a sanitizer";
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("frames"), 1, 100);
    const std::string pipeline = dir.write("slow.xml", "<ResizeImageStage/><SmoothImageStage/>");
    e2e::RunOptions options;
    options.signal_after_ms = 700; // well inside the frame
    // On two threads the frame takes some 5 s however many cores the machine
    // has; on all of a quiet many-core machine it was over before the
    // second signal.
    options.environment = {{"OPENCV_FOR_THREADS_NUM", "2"}};

    // Delivered twice within a moment, as timeout passes a signal on to the
    // command and to its process group: the frame still finishes in order.
    options.signal_number = SIGTERM;
    options.repeat_signal_after_ms = 20;
    const auto twice = e2e::runOrvane(
        {"-p", pipeline, "-s", slowFrameSettings(dir, 8, 401), "-i", dir.file("frames")}, options);
    EXPECT_EQ(twice.signal, 0);
    EXPECT_EQ(twice.status, 128 + SIGTERM) << twice.out;
    // Once the frame outlasts the moment in which a repeat is taken for the
    // same request, the run says how to end it at once.
    const std::string notice_sigterm =
        "Stopping after the frame in progress; send SIGTERM again to end the run at once\n";
    const std::string stop_line = "Error: Run interrupted by SIGTERM after 1 frame\n";
    EXPECT_TRUE(twice.out == stop_line || twice.out == notice_sigterm + stop_line) << twice.out;

    // Sent again well over a second later, while the frame still runs: the
    // user insists, and the process leaves at once by the signal itself.
    options.signal_number = SIGINT;
    options.repeat_signal_after_ms = 1200;
    const auto insisted = e2e::runOrvane(
        {"-p", pipeline, "-s", slowFrameSettings(dir, 8, 401), "-i", dir.file("frames")}, options);
    EXPECT_EQ(insisted.signal, SIGINT) << insisted.out;
    EXPECT_LT(insisted.ms_after_signal, 1000 + 1200);
    EXPECT_EQ(insisted.out,
              "Stopping after the frame in progress; press Ctrl-C again to end the run at once\n");
}
