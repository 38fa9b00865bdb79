#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace formats {

// "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe"
extern const char* const keyframe_trace_header;

// One row of the trace a keyframe detector writes under "trace_file": the
// frame, its track score, the scores in the gate's window, their mean and
// deviation (none while the window holds nothing), the band the gate
// accepts (none while the window is still filling) and the verdict.
struct KeyframeTraceRow {
    std::uint64_t frame = 0;
    double score = 0.0;
    std::uint64_t window = 0;
    boost::optional<double> mean, deviation;
    boost::optional<double> low, high;
    bool keyframe = false;
};

// The row's text under the header, without its line end, numbers in full
// precision (traceNumber).
std::string keyframeTraceRowText(const KeyframeTraceRow& row);

// Reads a keyframe trace (any note lines, formats/trace_notes.h, then the
// header and one row a frame, frames rising).
// Throws std::runtime_error naming the file, and the line for a malformed
// row; a trace without any row is refused too, as there is nothing to
// read from it. Windows line ends and a UTF-8 byte-order mark are taken.
std::vector<KeyframeTraceRow> readKeyframeTrace(const std::string& path);

} // namespace formats
