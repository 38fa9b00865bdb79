#include "batch/batch_command.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <boost/filesystem.hpp>

#include "base/counted.h"
#include "base/messages.h"
#include "base/stop_signals.h"
#include "batch/batch_steps.h"
#include "batch/cpu_share.h"
#include "batch/input_run.h"
#include "batch/run_pool.h"
#include "batch/slurm_batch.h"
#include "batch/summary.h"

namespace batch {

namespace {

int runHere(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    const PreparedBatch batch = prepareBatch(options, registry);
    const int cpus = availableCpus();
    const int jobs = std::max<int>(1, std::min<std::size_t>(options.jobs ? options.jobs : defaultJobs(cpus),
                                                            batch.to_run.size()));
    const int threads = threadsPerRun(cpus, jobs);
    if (!batch.to_run.empty())
        base::printMessage("Running " + base::counted(batch.to_run.size(), "input", "inputs") +
                           ", " + std::to_string(jobs) + " at once, with " +
                           base::counted(static_cast<std::size_t>(threads), "OpenCV thread",
                                             "OpenCV threads") +
                           (batch.to_run.size() == 1 ? "" : " each"));
    // Kept as the runs go rather than read again from every folder, and
    // written at most once a second, so that a large batch of short runs
    // does not spend the square of its size on its summary.
    auto rows = currentRows(batch);
    // The first runs' start is written at once.
    auto written = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    bool changed = true;
    auto writeNow = [&] {
        if (!changed || std::chrono::steady_clock::now() - written < std::chrono::seconds(1))
            return;
        writeSummary(batch.plan.output_folder, rows);
        written = std::chrono::steady_clock::now();
        changed = false;
    };
    RunEvents events;
    events.started = [&](std::size_t place) {
        rows[place] = runningRow(batch.plan.inputs[place]);
        changed = true;
    };
    events.ended = [&](std::size_t place, const RunRecord& record) {
        base::printMessage(runEndLine(batch.plan, place, record));
        rows[place] = recordRow(batch.plan.inputs[place], record);
        changed = true;
        writeNow();
    };
    events.waiting = writeNow;
    const auto outcome = runInputs(batch.plan, batch.to_run, jobs, threads, events);
    for (const auto place : outcome.elsewhere)
        base::printMessage("running elsewhere " + batch.plan.inputs[place].given +
                           ": another process holds it");
    return concludeBatch(batch, outcome.stop_signal);
}

// What one array task does: the input at its place, as a local batch would
// run it, and nothing else in the output folder.
int runTask(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    const BatchPlan plan = makePlan(options, registry);
    const auto place = static_cast<std::size_t>(options.task);
    if (place >= plan.inputs.size())
        throw BatchError("--task " + std::to_string(options.task) + ": no such input; the batch has " +
                         std::to_string(plan.inputs.size()) + ", numbered from 0");
    // Under Slurm the submitting batch recorded it; tasks that other
    // schedulers start record it once, as fingerprinting every input in
    // every task would cost as much as the runs on a large batch.
    if (!recordedFor(plan)) {
        std::vector<std::string> fingerprints;
        for (const auto& each : plan.inputs)
            fingerprints.push_back(inputFingerprint(plan, each));
        recordBatch(plan, fingerprints);
    }
    const BatchInput& input = plan.inputs[place];
    if (completedEarlier(plan, input, inputFingerprint(plan, input))) {
        base::printMessage("completed earlier " + input.given + ": nothing to run");
        return base::exit_ok;
    }
    RunEvents events;
    events.ended = [&](std::size_t ended, const RunRecord& record) {
        base::printMessage(runEndLine(plan, ended, record));
    };
    const auto outcome = runInputs(plan, {place}, 1, threadsPerRun(availableCpus(), 1), events);
    if (!outcome.elsewhere.empty()) {
        base::printMessage("running elsewhere " + input.given + ": another process holds it");
        return base::exit_ok;
    }
    if (outcome.records.empty())
        return base::exitStatusOfSignal(outcome.stop_signal);
    return outcome.records.begin()->second.exit_code;
}

int showStatus(const BatchOptions& options)
{
    const std::string folder = boost::filesystem::absolute(options.output_folder).lexically_normal().string();
    const auto rows = summaryRows(folder, readRecordedBatch(folder));
    writeSummary(folder, rows);
    const std::string text = summaryCsv(rows);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        base::printMessage(text.substr(start, end - start));
    return base::exit_ok;
}

} // namespace

int runBatch(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    try {
        if (options.status)
            return showStatus(options);
        base::watchStopSignals(base::LaterStopRequest::is_counted);
        // A batch outlives the terminal or pipe it reports to: without one
        // it goes on, its runs and their records being what counts.
        std::signal(SIGPIPE, SIG_IGN);
        if (options.task >= 0)
            return runTask(options, registry);
        if (options.slurm.submit)
            return submitToSlurm(options, registry);
        return runHere(options, registry);
    } catch (const BatchProblems& problems) {
        for (const auto& line : problems.lines())
            base::printMessage("Error: " + line);
        return base::exit_unusable;
    } catch (const std::exception& error) {
        base::printMessage(std::string("Error: ") + error.what());
        return base::exit_unusable;
    }
}

} // namespace batch
