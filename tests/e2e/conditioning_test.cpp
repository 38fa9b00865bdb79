// The image conditioning stages run by the real binary on sample frames.
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include "run_orvane.h"

using e2e::RunResult;
using e2e::TempDir;

namespace {

const std::string examples = ORVANE_EXAMPLES;

// Each test gets its own directory with four sample frames linked into it, and runs the example's
// pipeline unchanged. What varies between the tests is the settings file.
class ConditioningRun : public testing::Test {
protected:
    TempDir dir;
    std::string frames = (dir.path() / "frames").string();
    std::string pipeline = examples + "/conditioning.xml";

    void SetUp() override { e2e::linkSampleFrames(frames, 4); }

    // The example's settings with one piece of text replaced.
    std::string settingsWith(const std::string& from, const std::string& to)
    {
        std::string text = e2e::readFile(examples + "/conditioning.json");
        // The text must match the example's JSON to the letter, spacing included. Without this
        // check a missed replacement would run the unchanged example.
        EXPECT_NE(text.find(from), std::string::npos) << from;
        boost::algorithm::replace_first(text, from, to);
        // Each call starts again from the example and overwrites the same file, so the changes of
        // earlier cases do not add up.
        return dir.write("settings.json", text);
    }

    RunResult run(const std::string& settings)
    {
        return e2e::runOrvane({"-p", pipeline, "-s", settings, "-i", frames});
    }
};

} // namespace

TEST_F(ConditioningRun, TheWholeChainRunsOverTheFrames)
{
    const auto result = run(examples + "/conditioning.json");
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 1u) << result.out;
    EXPECT_EQ(out[0].rfind("fps: ", 0), 0u);
    // A rate of 0s would mean that no frame went through the chain.
    EXPECT_NE(out[0], "fps: 0s");
}

TEST_F(ConditioningRun, OpenCvFailuresStopTheRunInOrder)
{
    struct Case {
        std::string from;
        std::string to;
        std::string stage;
    };
    // These values are of the right type, so the settings are accepted and the failure comes from
    // OpenCV once a frame reaches the stage: an even kernel size, a scale of zero, and a colour
    // image where a single channel is needed.
    const Case cases[] = {
        {R"("kernel_size": 5)", R"("kernel_size": 4)", "SmoothImageStage"},
        {R"("resize_factor": 0.5)", R"("resize_factor": 0)", "ResizeImageStage"},
        // The colour frame itself instead of the smoothed grey image.
        {R"("input_image": "smooth")", R"("input_image": "source")", "ImageEqualisationStage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const auto result = run(settingsWith(c.from, c.to));
        // Status 3 is a run that failed on the way, as opposed to 2 for a configuration refused at
        // the start. The run must also end by itself instead of waiting on the stage that stopped.
        EXPECT_EQ(result.status, 3) << result.out;
        EXPECT_FALSE(result.timed_out);
        const auto out = e2e::lines(result.out);
        // OpenCV's message may take several lines, so the two closing lines are found by counting
        // from the end.
        ASSERT_GE(out.size(), 3u) << result.out;
        EXPECT_EQ(out[0].rfind("OpenCV(", 0), 0u) << out[0];
        EXPECT_EQ(out[out.size() - 2], "Error: Pipeline stage " + c.stage +
                                           " has exited prematurely. Stopping pipeline.");
        EXPECT_EQ(out.back().rfind("Error: Run stopped", 0), 0u) << out.back();
    }
}

TEST_F(ConditioningRun, NumbersThatDoNotConvertAreConfigurationErrors)
{
    struct Case {
        std::string from;
        std::string to;
        std::string member;
        std::string key;
    };
    // The values are quoted text in place of numbers. "5.0" is refused too, as the kernel size
    // must be a whole number.
    const Case cases[] = {
        {R"("kernel_size": 5)", R"("kernel_size": "5.0")", "SmoothImageStage", "kernel_size"},
        {R"("kernel_sigma": 1.5)", R"("kernel_sigma": "soft")", "SmoothImageStage", "kernel_sigma"},
        {R"("resize_factor": 0.5)", R"("resize_factor": "half")", "ResizeImageStage",
         "resize_factor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const auto settings = settingsWith(c.from, c.to);
        const auto result = run(settings);
        EXPECT_EQ(result.status, 2) << result.out;
        const auto out = e2e::lines(result.out);
        // A single line means that no frame was run: there is neither a rate nor a message from a
        // stage.
        ASSERT_EQ(out.size(), 1u) << result.out;
        EXPECT_EQ(out[0].rfind("Error: ", 0), 0u) << out[0];
        // The file, the member and the key together lead the user to the value.
        for (const auto& name : {settings, c.member, c.key})
            EXPECT_NE(out[0].find(name), std::string::npos) << name << " not in " << out[0];
    }
}
