#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line/frame_time.h"

namespace {

command_line::CommandLineWords wordsOf(std::vector<std::string> words)
{
    static const command_line::ProgramUsage usage{
        "range-test", "Usage: range-test", "Reads a range.", {},
        {{"start", 0, "<place>", "the start", false}, {"end", 0, "<place>", "the end", false}}, {}};
    std::vector<const char*> argv{"range-test"};
    for (const auto& word : words)
        argv.push_back(word.c_str());
    return command_line::readCommandLine(usage, static_cast<int>(argv.size()), argv.data());
}

} // namespace

// Digits alone are a frame number from 1; a time needs a point or colons,
// its minutes and seconds below 60 when it has colons, and counts hours past
// 99 as the scene list's time codes do.
TEST(FramePlace, NumbersAndTimesAreToldApart)
{
    const struct {
        std::string text;
        std::optional<std::uint64_t> frame;
        std::optional<double> seconds;
    } cases[] = {
        {"1", 1, std::nullopt},
        {"0125", 125, std::nullopt},
        {"5.005", std::nullopt, 5.005},
        {"0.5", std::nullopt, 0.5},
        {"00:00:05.005", std::nullopt, 5.005},
        {"01:02:03", std::nullopt, 3723.0},
        {"123:59:59.999", std::nullopt, 123 * 3600 + 59 * 60 + 59.999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto place = command_line::parseFramePlace(c.text);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->text, c.text);
        if (c.frame) {
            EXPECT_EQ(place->frame, *c.frame);
            EXPECT_FALSE(place->seconds);
        } else {
            ASSERT_TRUE(place->seconds);
            EXPECT_DOUBLE_EQ(*place->seconds, *c.seconds);
        }
    }
}

TEST(FramePlace, WhatIsNoPlaceIsRefused)
{
    for (const std::string text : {"", "0", "000", "-5", "+5", "-1.5", "5.", ".5", "5,5", "1e3", "12a", " 12",
                                   "00:60:00", "00:00:60.0", "0:5:00", "00:05", "::", "01:02:03:04",
                                   "1:00:00.", "nan", "inf", "9999999999999999"})
        EXPECT_FALSE(command_line::parseFramePlace(text)) << text;
}

// Each refusal is one line in the options' one wording; an end before the
// start is refused when both are numbers or both times.
TEST(FrameRangeOption, BadRangesAreRefusedWithOneLineEach)
{
    const std::string wanted = "a frame number from 1 or a time as SS.sss or HH:MM:SS.sss";
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {{"--start", "0"}, "--start must be " + wanted + ", not \"0\""},
        {{"--start=-30"}, "--start must be " + wanted + ", not \"-30\""},
        {{"--end", "1:5"}, "--end must be " + wanted + ", not \"1:5\""},
        {{"--start", "20", "--end", "10"}, "--end 10 must come after --start 20"},
        {{"--start", "00:00:05.000", "--end", "4.5"}, "--end 4.5 must come after --start 00:00:05.000"},
        {{"--start", "5.0", "--end", "5.000"}, "--end 5.000 must come after --start 5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        try {
            command_line::frameRangeOption(wordsOf(c.words));
            ADD_FAILURE() << c.problem;
        } catch (const command_line::CommandLineProblem& problem) {
            EXPECT_EQ(problem.what(), c.problem);
        }
    }
}

TEST(FrameRangeOption, GivesTheRangeAsked)
{
    EXPECT_TRUE(command_line::frameRangeOption(wordsOf({})).whole());
    const auto single = command_line::frameRangeOption(wordsOf({"--start", "7", "--end", "7"}));
    ASSERT_TRUE(single.start && single.end);
    EXPECT_EQ(single.start->frame, 7u);
    EXPECT_EQ(single.end->frame, 7u);
    // A number and a time are held to each other once the input's times are known.
    const auto mixed = command_line::frameRangeOption(wordsOf({"--start", "100", "--end", "1.0"}));
    ASSERT_TRUE(mixed.start && mixed.end && mixed.end->seconds);
    EXPECT_EQ(mixed.start->frame, 100u);
    EXPECT_FALSE(mixed.start->seconds);
}
