// Progress goes to standard error, and only when it is a terminal.
#include <gtest/gtest.h>

#include "run_orvane.h"

namespace {

class ProgressTest : public testing::Test {
protected:
    e2e::TempDir dir;
    std::string pipeline = dir.write("pipeline.xml", "<GreyscaleConvertStage/>");
    std::string settings = dir.write(
        "settings.json", R"({"GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"}})");
    std::string frames = dir.file("frames");

    void SetUp() override { e2e::linkSampleFrames(frames, 12); }
};

} // namespace

TEST_F(ProgressTest, ShownOnATerminalAndNotInAPipe)
{
    e2e::RunOptions terminal;
    terminal.stderr_terminal = true;
    const auto shown = e2e::runOrvane({"-p", pipeline, "-s", settings, "-i", frames}, terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("frames 12/12"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("fps"), std::string::npos);
    EXPECT_NE(shown.err.find("keyframes"), std::string::npos);
    // Standard output is exactly what it is without a terminal.
    ASSERT_EQ(e2e::lines(shown.out).size(), 1u) << shown.out;
    EXPECT_EQ(shown.out.rfind("fps: ", 0), 0u);

    const auto piped = e2e::runOrvane({"-p", pipeline, "-s", settings, "-i", frames});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}
