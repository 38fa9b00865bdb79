/*
 * Renders one KeyframeDecision either as a trace row, whose text formats::keyframeTraceRowText
 * makes, or as a line for a person.
 */
#include "vision/keyframe_trace.h"

#include <cmath>
#include <cstdio>

#include "base/counted.h"

namespace vision {

namespace {

std::string rounded(double value)
{
    // C libraries print NaN differently, some with a sign, so it gets one fixed spelling here.
    if (std::isnan(value))
        return "nan";
    char text[32];
    // Four significant digits: 12.3456 becomes 12.35, and 0.5 stays 0.5.
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

} // namespace

std::string keyframeTraceRow(const KeyframeDecision& decision)
{
    const GateWindow& window = decision.window;
    formats::KeyframeTraceRow row;
    row.frame = decision.frame;
    row.score = decision.score;
    row.window = window.samples;
    // Only a window that is both empty and still filling leaves these two unset; a full one of no
    // samples has them copied.
    if (window.samples > 0 || window.full) {
        row.mean = window.mean;
        row.deviation = window.deviation;
    }
    if (window.full) {
        row.low = window.low;
        row.high = window.high;
    }
    row.keyframe = decision.keyframe;
    return formats::keyframeTraceRowText(row);
}

std::string keyframeStatusLine(const KeyframeDecision& decision, bool waits)
{
    const GateWindow& window = decision.window;
    std::string line = "frame " + std::to_string(decision.frame) + "   score " +
                       rounded(decision.score) + "   ";
    // Tested before the plain full case, which holds here too and would print a band.
    if (window.full && window.samples == 0)
        line += "no band: a window of no scores turns every score away";
    else if (window.full)
        line += "band " + rounded(window.low) + " to " + rounded(window.high);
    else
        line += "no band yet: " + std::to_string(window.samples) + " of " +
                base::counted(window.capacity, "score", "scores");
    if (decision.keyframe)
        line += waits ? "   KEYFRAME: press a key to go on" : "   KEYFRAME";
    return line;
}

} // namespace vision
