// A display variable naming a display that is not there: Qt would abort the
// run at the first frame; instead the run warns once and goes on headless.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <boost/filesystem.hpp>

#include "../support/silent_display.h"
#include "run_orvane.h"

namespace fs = boost::filesystem;

namespace {

const std::string examples = ORVANE_EXAMPLES;

struct StaleDisplay {
    std::string variable; // the other display variable is unset
    std::string value;
    std::string name; // of the test case
};

void PrintTo(const StaleDisplay& display, std::ostream* out)
{
    *out << display.variable << "=" << display.value;
}

class StaleDisplayRun : public testing::TestWithParam<StaleDisplay> {};

} // namespace

TEST_P(StaleDisplayRun, WarnsOnceAndWritesTheHeadlessResult)
{
    const auto& display = GetParam();
    // The window tests' virtual displays take the lowest free numbers, so :99
    // stays free unless something else on this machine holds it.
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X99")) << "an X server runs on :99 here";

    e2e::TempDir dir;
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.environment = {{display.variable, display.value}};
    options.timeout_seconds = 120; // a keyframe waiting for a key would hold it until then
    const auto result = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                        examples + "/feature-classes.json", "-i",
                                        ORVANE_SAMPLE_FRAMES},
                                       options);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    EXPECT_EQ(out[0], "Warning: cannot open the display " + display.variable + "=\"" +
                          display.value + "\"; running without the debug window");
    EXPECT_EQ(out[1].rfind("fps: ", 0), 0u) << out[1];
    // What Qt said while failing stays with the check.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")),
              e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, StaleDisplayRun,
    testing::Values(StaleDisplay{"DISPLAY", ":99", "X"},
                    StaleDisplay{"WAYLAND_DISPLAY", "wayland-9", "Wayland"}),
    [](const testing::TestParamInfo<StaleDisplay>& info) { return info.param.name; });

// A display that never answers holds the check until its time limit; an
// interrupt meanwhile ends the run at once, without a warning about a
// display that was never given its full chance.
TEST(HungDisplayRun, AnInterruptDuringTheCheckEndsTheRunPromptly)
{
    const testutil::SilentDisplay silent;
    e2e::TempDir dir;
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.environment = {{"DISPLAY", silent.name()}};
    options.signal_number = SIGINT;
    options.signal_when = [&silent] { return silent.awaited(); };
    options.timeout_seconds = 60;
    const auto result = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                        examples + "/feature-classes.json", "-i",
                                        ORVANE_SAMPLE_FRAMES},
                                       options);
    EXPECT_EQ(result.status, 130) << result.out << result.err;
    EXPECT_EQ(result.out, "Error: Run interrupted by SIGINT after 0 frames\n");
    EXPECT_GE(result.ms_after_signal, 0);
    EXPECT_LT(result.ms_after_signal, 2000);
    EXPECT_FALSE(fs::exists(dir.file("feature-classes.csv")));
}
