#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "batch/batch_plan.h"
#include "batch/run_record.h"

namespace batch {

// Whether the input's folder holds a finished run of what the batch would
// run now: a status file saying it completed, for the same fingerprint, with
// the result file it recorded still there unchanged.
bool completedEarlier(const BatchPlan& plan, const BatchInput& input, const std::string& fingerprint);

// The record of the input's last finished run, if its status file holds one.
boost::optional<RunRecord> lastRecord(const std::string& input_folder);

// Whether a run of the input is going on now, in this batch or any other
// process, on this machine or another that shares the folder.
bool runGoingOn(const std::string& output_folder, const std::string& input_name);

// One run of orvane on one input, in the input's own folder. Local batches
// and Slurm's array tasks both run inputs through this.
class InputRun {
public:
    InputRun(const BatchPlan& plan, std::size_t index, int opencv_threads);
    ~InputRun();
    InputRun(const InputRun&) = delete;
    InputRun& operator=(const InputRun&) = delete;

    // Takes the input's lock, clears what an earlier run left (its status
    // file first, so that nothing half-replaced ever reads as done) and
    // starts orvane. False, with nothing changed, when another process holds
    // the lock: a run of this input is going on there. Throws BatchError.
    bool start();

    pid_t process() const { return child; }
    const BatchInput& input() const { return plan.inputs[index]; }
    std::size_t place() const { return index; }
    void forward(int signal_number) const;

    // Given waitpid's status: syncs the log, writes the status file, lets
    // go of the lock and returns what it wrote.
    RunRecord finish(int wait_status);

private:
    std::string inFolder(const std::string& name) const;
    void releaseLock();

    const BatchPlan& plan;
    std::size_t index;
    int threads;
    std::string fingerprint;
    int lock_fd = -1;
    int log_fd = -1;
    pid_t child = -1;
    std::chrono::steady_clock::time_point started;
};

} // namespace batch
