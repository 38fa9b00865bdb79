#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace plot {

// One row of the trace ProcessTracksStage writes under "trace_file".
struct TraceRow {
    std::uint64_t frame = 0;
    double score = 0.0;
    std::uint64_t window = 0;
    boost::optional<double> mean, deviation;
    boost::optional<double> low, high; // none while the gate's window was filling
    bool keyframe = false;
};

// Reads a keyframe trace ("Frame,Score,Window,Mean,Deviation,Low,High,Keyframe"
// and one row a frame, frames rising). Throws std::runtime_error naming the
// file, and the line for a malformed row; a trace without any row is
// refused too, as there is nothing to draw.
std::vector<TraceRow> readKeyframeTrace(const std::string& path);

} // namespace plot
