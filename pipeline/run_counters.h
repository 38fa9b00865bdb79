#pragma once

#include <atomic>
#include <cstdint>

namespace pipeline {

// Running totals of a run, kept by the consumer thread and read by the
// driver to show progress and for the run report. Nothing decides on them.
struct RunCounters {
    std::atomic<std::uint64_t> frames_done{0};
    std::atomic<std::uint64_t> keyframes{0};
    // The distinct classes of the result written last; -1 while no stage
    // of the pipeline writes a result.
    std::atomic<std::int64_t> classes{-1};
};

RunCounters& runCounters();

} // namespace pipeline
