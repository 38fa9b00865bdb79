/*
 * Checks how --start and --end become a span of frame numbers counted from 1. parseFramePlace
 * reads each end as a frame number or a time, and spanOfRange resolves both against the input's
 * frame count and start times. A folder's frames have no times, so there only numbers will do.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "command_line/frame_time.h"
#include "scenes/frame_span.h"

namespace {

// Five frames of a video at 0.042, 0.083, 0.125, 0.167 and 0.208, as the
// sample starts.
scenes::InputFrames fiveFrames(bool video)
{
    scenes::InputFrames frames;
    frames.video = video;
    frames.count = 5;
    if (video) {
        frames.starts = {0.042, 0.0834, 0.1251, 0.1668, 0.2085};
        frames.end = 0.2502;
    }
    return frames;
}

// An empty string leaves that end of the range unset, as when its option is not given.
base::FrameRange rangeOf(const char* start, const char* end)
{
    base::FrameRange range;
    if (*start)
        range.start = command_line::parseFramePlace(start);
    if (*end)
        range.end = command_line::parseFramePlace(end);
    return range;
}

} // namespace

// As orvane picks them: a time starts at the first frame at or after it and
// ends before the last frame that starts at or after it, to the millisecond.
TEST(FrameSpan, ARangePicksTheFramesOrvaneRuns)
{
    // Frame 2 starts at 0.0834: an end of 0.0835 still stops before it, leaving frame 1, while a
    // start of 0.084 is past it and gives frame 3. An end beyond the input is cut to the last
    // frame, 900 becoming 5.
    const struct {
        const char *start, *end;
        std::size_t first, last;
    } cases[] = {
        {"2", "4", 2, 4},   {"2", "", 2, 5},          {"", "3", 1, 3},        {"5", "900", 5, 5},
        {"0.083", "", 2, 5}, {"0.084", "0.167", 3, 3}, {"0.1", "00:00:09.000", 3, 5}, {"1", "0.0835", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end);
        const auto span = scenes::spanOfRange(rangeOf(c.start, c.end), fiveFrames(true), "v.mp4");
        EXPECT_FALSE(span.whole);
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.last, c.last);
    }
    const auto whole = scenes::spanOfRange({}, fiveFrames(false), "shots");
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(whole.first, 1u);
    EXPECT_EQ(whole.last, 5u);
}

TEST(FrameSpan, ARangeOfNoFramesIsRefusedInOrvanesWords)
{
    // With --start 4 and --end 0.1, frame 3 at 0.1251 is the first at or after the end, so the
    // span would stop at frame 2, before its own start.
    const struct {
        const char *start, *end;
        bool video;
        std::string problem;
    } cases[] = {
        {"6", "", true, "--start 6 lies past the last frame of video \"v.mp4\", which holds 5 frames"},
        {"0.3", "", true, "--start 0.3 lies past the last frame of video \"v.mp4\", which holds 5 frames"},
        {"", "0.042", true, "--end 0.042 leaves no frame of video \"v.mp4\" before it"},
        {"4", "0.1", true, "--start 4 and --end 0.1 leave no frame of video \"v.mp4\" between them"},
        {"", "0.1", false,
         "--end 0.1 is a time, and the frames of folder \"v.mp4\" have none: give a frame number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        try {
            scenes::spanOfRange(rangeOf(c.start, c.end), fiveFrames(c.video), "v.mp4");
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& problem) {
            EXPECT_EQ(std::string(problem.what()), c.problem);
        }
    }
}
