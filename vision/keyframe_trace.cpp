#include "vision/keyframe_trace.h"

#include <cmath>
#include <cstdio>

#include "pipeline/counted.h"
#include "vision/trace_file.h"

namespace vision {

const char* const keyframe_trace_header = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe";

namespace {

std::string rounded(double value)
{
    if (std::isnan(value))
        return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

} // namespace

std::string keyframeTraceRow(const KeyframeDecision& decision)
{
    const GateWindow& window = decision.window;
    const bool has_statistics = window.samples > 0 || window.full;
    std::string row = std::to_string(decision.frame) + "," + traceNumber(decision.score) + "," +
                      std::to_string(window.samples) + ",";
    if (has_statistics)
        row += traceNumber(window.mean) + "," + traceNumber(window.deviation);
    else
        row += ",";
    row += ",";
    if (window.full)
        row += traceNumber(window.low) + "," + traceNumber(window.high);
    else
        row += ",";
    row += decision.keyframe ? ",1" : ",0";
    return row;
}

std::string keyframeStatusLine(const KeyframeDecision& decision, bool waits)
{
    const GateWindow& window = decision.window;
    std::string line = "frame " + std::to_string(decision.frame) + "   score " +
                       rounded(decision.score) + "   ";
    if (window.full && window.samples == 0)
        line += "no band: a window of no scores turns every score away";
    else if (window.full)
        line += "band " + rounded(window.low) + " to " + rounded(window.high);
    else
        line += "no band yet: " + std::to_string(window.samples) + " of " +
                pipeline::counted(window.capacity, "score", "scores");
    if (decision.keyframe)
        line += waits ? "   KEYFRAME: press a key to go on" : "   KEYFRAME";
    return line;
}

} // namespace vision
