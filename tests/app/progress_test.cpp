#include <gtest/gtest.h>

#include "app/progress.h"

// The first frames also pay for the run's start: a rate over them says
// nothing (once 3448275.9 fps on the first frame).
TEST(ProgressText, GivesARateOnlyOnceItRestsOnEnoughFramesOrTime)
{
    struct Case {
        std::size_t frames, expected;
        std::uint64_t done;
        double seconds;
        bool finished;
        std::string text;
    };
    const Case cases[] = {
        {1, 270, 0, 0.0000003, false, "frames 1/270  keyframes 0"},
        {2, 270, 1, 0.01, false, "frames 2/270  keyframes 0"},
        {24, 270, 24, 0.5, false, "frames 24/270  keyframes 0"},
        {26, 270, 25, 0.5, false, "frames 26/270  50.0 fps  keyframes 0"},
        {3, 0, 2, 1.0, false, "frames 3  2.0 fps  keyframes 0"},
        {1, 0, 0, 2.0, false, "frames 1  keyframes 0"},
        // At the end the rate is the whole run's, however short.
        {3, 3, 3, 0.2, true, "frames 3/3  15.0 fps  keyframes 0"},
        {0, 0, 0, 0.2, true, "frames 0  keyframes 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::progressText(c.frames, c.expected, c.done, 0, c.seconds, c.finished), c.text);
    EXPECT_EQ(app::progressText(270, 270, 270, 4, 2.0, true), "frames 270/270  135.0 fps  keyframes 4");
}
