#pragma once

#include <atomic>
#include <cstdint>

namespace pipeline {

// Running totals of a run, kept by the consumer thread and read by the
// driver to show progress. Only for display: nothing decides on them.
struct RunCounters {
    std::atomic<std::uint64_t> frames_done{0};
    std::atomic<std::uint64_t> keyframes{0};
};

RunCounters& runCounters();

} // namespace pipeline
