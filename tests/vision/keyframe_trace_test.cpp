/*
 * Checks the two texts made from a keyframe decision: a comma-separated row for the trace and a
 * status line for a person watching. windowOf() and decisionOf() fill the structures by hand, so
 * no gate runs and a decision need not follow from its score. The cases centre on what may be
 * shown while the window is empty, filling, full or of capacity 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "vision/keyframe_trace.h"

namespace {

vision::GateWindow windowOf(std::size_t samples, std::size_t capacity, double mean,
                            double deviation, double weighting)
{
    vision::GateWindow window;
    window.samples = samples;
    window.capacity = capacity;
    // A window of capacity 0 counts as full with 0 samples, which is why its NaN figures are
    // written out while those of an empty window of 20 are left blank.
    window.full = samples == capacity;
    window.mean = mean;
    window.deviation = deviation;
    // The band is filled in even for a window that is not full, so a blank in the expected row
    // shows that the writer left it out.
    window.low = mean - weighting * deviation;
    window.high = mean + weighting * deviation;
    return window;
}

vision::KeyframeDecision decisionOf(std::uint64_t frame, double score, vision::GateWindow window,
                                    bool keyframe)
{
    vision::KeyframeDecision decision;
    decision.frame = frame;
    decision.score = score;
    decision.window = window;
    // Set directly and not worked out from score and band, so a test can pair any score with
    // either outcome.
    decision.keyframe = keyframe;
    return decision;
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(KeyframeTraceRow, LeavesOutWhatTheWindowCannotTellYet)
{
    struct Case {
        const char* what;
        vision::KeyframeDecision decision;
        std::string row;
    };
    // The fields are frame, score, samples, mean, deviation, low, high and the keyframe flag as 0
    // or 1. In the full window the low end is 1.52649 - 4 * 0.28910 = 0.37009.
    const std::vector<Case> cases = {
        {"an empty window has no statistics and no band",
         decisionOf(1, 0, windowOf(0, 20, not_a_number, not_a_number, 4), false), "1,0,0,,,,,0"},
        {"a filling window has statistics but no band",
         decisionOf(3, 4.939765096550256, windowOf(2, 20, 0.5, 0.25, 4), false),
         "3,4.939765096550256,2,0.5,0.25,,,0"},
        {"a full window has both, in full precision",
         decisionOf(226, 2.8648114998452368,
                    windowOf(20, 20, 1.5264906185249152, 0.289099725593099, 4), true),
         "226,2.8648114998452368,20,1.5264906185249152,0.289099725593099,"
         "0.37009171615251923,2.6828895208973114,1"},
        {"a window of no scores is full and judges with NaN",
         decisionOf(7, 0.1, windowOf(0, 0, not_a_number, not_a_number, 4), true),
         "7,0.1,0,nan,nan,nan,nan,1"},
        {"a lost step scores infinity", decisionOf(9, inf, windowOf(1, 2, 3, 0, 4), false),
         "9,inf,1,3,0,,,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vision::keyframeTraceRow(c.decision), c.row) << c.what;
}

TEST(KeyframeStatusLine, NamesFrameScoreBandAndTheWait)
{
    // The row keeps full precision, but the status line rounds to four significant digits: 0.37009
    // becomes 0.3701 and 2.68289 becomes 2.683.
    const auto full = windowOf(20, 20, 1.5264906185249152, 0.289099725593099, 4);
    // The second argument adds the request for a key, but only to a keyframe; here it is true and
    // the ordinary frame's line does not change.
    EXPECT_EQ(vision::keyframeStatusLine(decisionOf(225, 1.483458051700145, full, false), true),
              "frame 225   score 1.483   band 0.3701 to 2.683");
    EXPECT_EQ(vision::keyframeStatusLine(decisionOf(226, 2.8648114998452368, full, true), true),
              "frame 226   score 2.865   band 0.3701 to 2.683   KEYFRAME: press a key to go on");
    EXPECT_EQ(vision::keyframeStatusLine(decisionOf(226, 2.8648114998452368, full, true), false),
              "frame 226   score 2.865   band 0.3701 to 2.683   KEYFRAME");
    EXPECT_EQ(vision::keyframeStatusLine(decisionOf(5, 0, windowOf(4, 20, 1, 1, 4), false), true),
              "frame 5   score 0   no band yet: 4 of 20 scores");
    EXPECT_EQ(vision::keyframeStatusLine(
                  decisionOf(2, 0, windowOf(0, 0, not_a_number, not_a_number, 4), true), true),
              "frame 2   score 0   no band: a window of no scores turns every score away   "
              "KEYFRAME: press a key to go on");
}
