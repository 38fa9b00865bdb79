/*
 * Runs a set of inputs as child processes from a single thread, which in each round passes on stop
 * requests, fills free slots, and collects the children that ended. Each run is owned by the
 * running list from its start until its record is taken, and the loop ends when that list stays
 * empty after filling. The stop state is shared through base/stop_signals.h and polled, so a
 * request takes effect within about one sleep.
 */
#include "batch/run_pool.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <thread>

#include <boost/filesystem.hpp>

#include "base/counted.h"
#include "base/stop_signals.h"
#include "batch/input_run.h"

namespace batch {

namespace {

std::string lastLogLine(const std::string& folder)
{
    std::ifstream log((boost::filesystem::path(folder) / "run.log").string());
    std::string last;
    for (std::string line; std::getline(log, line);)
        if (!line.empty())
            last = line;
    return last;
}

} // namespace

PoolOutcome runInputs(const BatchPlan& plan, const std::vector<std::size_t>& places, int jobs,
                      int threads, const RunEvents& events)
{
    PoolOutcome outcome;
    std::vector<std::unique_ptr<InputRun>> running;
    std::size_t next = 0;
    // How many stop requests the running children have been told of. Comparing counts and not
    // signals lets a second SIGINT be passed on as well.
    int passed_on = 0;
    for (;;) {
        if (base::stopRequests() > passed_on) {
            passed_on = base::stopRequests();
            for (const auto& run : running)
                run->forward(base::stopSignal());
        }
        while (base::stopRequests() == 0 && running.size() < static_cast<std::size_t>(jobs) &&
               next < places.size()) {
            // The place is used up whether or not the run starts, so an input locked by another
            // process is noted once and not tried again. It takes no slot, and the loop goes on to
            // the next place.
            auto run = std::make_unique<InputRun>(plan, places[next++], threads);
            if (run->start()) {
                events.started(run->place());
                running.push_back(std::move(run));
            }
            else
                outcome.elsewhere.push_back(run->place());
        }
        // Nothing running after the filling step means that the places are used up or a stop was
        // requested.
        if (running.empty())
            break;
        bool reaped = false;
        for (auto it = running.begin(); it != running.end();) {
            int wait_status = 0;
            // WNOHANG returns 0 while the child still runs, so one long run never holds up the
            // others. Only the run's own process is waited for, leaving other children alone.
            if (::waitpid((*it)->process(), &wait_status, WNOHANG) == (*it)->process()) {
                const RunRecord record = (*it)->finish(wait_status);
                outcome.records[(*it)->place()] = record;
                events.ended((*it)->place(), record);
                // erase already gives the next run, so the iterator is advanced only in the other
                // branch.
                it = running.erase(it);
                reaped = true;
            } else {
                ++it;
            }
        }
        // Sleeps only when no child ended, so that a freed slot is filled at once.
        if (!reaped) {
            events.waiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    outcome.stop_signal = base::stopSignal();
    return outcome;
}

std::string runEndLine(const BatchPlan& plan, std::size_t place, const RunRecord& record)
{
    const BatchInput& input = plan.inputs[place];
    if (record.status == "completed") {
        const std::string frames = record.frames.empty() ? "?" : record.frames;
        const std::string found = record.keyframes.empty()
                                      ? "no result file"
                                      : base::counted(record.keyframes, "keyframe", "keyframes") + ", " +
                                            base::counted(record.classes, "class", "classes");
        return "completed " + input.given + ": " + base::counted(frames, "frame", "frames") + ", " +
               found + ", " + record.seconds + " s";
    }
    return record.status + " " + input.given + " (status " + std::to_string(record.exit_code) +
           "): " + lastLogLine(input.folder) + " [" + input.folder + "/run.log]";
}

} // namespace batch
