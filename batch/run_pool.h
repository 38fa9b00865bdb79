#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "batch/batch_plan.h"
#include "batch/run_record.h"

namespace batch {

struct PoolOutcome {
    std::map<std::size_t, RunRecord> records; // by the input's place, for the runs that ended
    std::vector<std::size_t> elsewhere;       // inputs whose run another process was doing
    int stop_signal = 0;                      // the signal that stopped the batch, if any
};

// Told of each run as it starts, and as it ends with its record; and
// between, every few milliseconds while the runs go on.
struct RunEvents {
    std::function<void(std::size_t place)> started = [](std::size_t) {};
    std::function<void(std::size_t place, const RunRecord& record)> ended;
    std::function<void()> waiting = [] {};
};

// Runs the inputs at `places`, in that order, at most `jobs` at once, each
// with `threads` OpenCV threads. A stop request (base/stop_signals.h) starts no
// further run and is passed on to those going on, whose ends are awaited.
PoolOutcome runInputs(const BatchPlan& plan, const std::vector<std::size_t>& places, int jobs,
                      int threads, const RunEvents& events);

// A line saying how a run ended, for the batch's own output.
std::string runEndLine(const BatchPlan& plan, std::size_t place, const RunRecord& record);

} // namespace batch
