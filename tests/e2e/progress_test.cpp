// Progress goes to standard error, and only when it is a terminal.
#include <gtest/gtest.h>

#include "run_orvane.h"

TEST(Progress, ShownOnATerminalAndNotInAPipe)
{
    e2e::TempDir dir;
    const std::vector<std::string> arguments = {
        "-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s", ORVANE_EXAMPLES "/feature-classes.json",
        "-i", ORVANE_SAMPLE_FRAMES};
    e2e::RunOptions terminal;
    terminal.stderr_terminal = true;
    terminal.working_directory = dir.path().string();
    const auto shown = e2e::runOrvane(arguments, terminal);
    EXPECT_EQ(shown.status, 0) << shown.out;
    // The last redraw shows the whole run: every frame and the clip's four keyframes.
    EXPECT_NE(shown.err.find("frames 270/270"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("fps  keyframes 4"), std::string::npos) << shown.err;
    // Standard output is exactly what it is without a terminal.
    ASSERT_EQ(e2e::lines(shown.out).size(), 1u) << shown.out;
    EXPECT_EQ(shown.out.rfind("fps: ", 0), 0u);

    e2e::RunOptions piped;
    piped.working_directory = dir.path().string();
    const auto quiet = e2e::runOrvane(arguments, piped);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(e2e::lines(quiet.out).size(), 1u);
}
