#pragma once

#include <cstdint>
#include <string>

#include "formats/keyframe_trace.h"
#include "vision/sample_gate.h"

namespace vision {

// One keyframe decision: the frame (the deciding stage's own count, the
// first being 1), its track score, the gate's window as the score met it,
// and the verdict.
struct KeyframeDecision {
    std::uint64_t frame = 0;
    double score = 0.0;
    GateWindow window;
    bool keyframe = false;
};

using formats::keyframe_trace_header;

// The decision as a row of the keyframe trace (formats/keyframe_trace.h).
// Mean and Deviation are empty while the window holds nothing, Low and High
// while it is still filling, as there is no band yet.
std::string keyframeTraceRow(const KeyframeDecision& decision);

// The decision in a line for a person watching the run, numbers rounded to
// a few digits; on a keyframe it says that the run waits for a key when
// `waits` is set.
std::string keyframeStatusLine(const KeyframeDecision& decision, bool waits);

} // namespace vision
