/*
 * Submits the unfinished inputs of a batch as one Slurm job array and, if asked, follows it to its
 * end. The plan becomes a shell script in the batch's files folder, and sbatch runs it once for
 * each input, with the input's place in the plan as the array index. The tasks report back only
 * through the status files in the input folders, which the waiting process polls along with
 * squeue. The submission time, taken before sbatch is called, tells their records from those of
 * earlier runs.
 */
#include "batch/slurm_batch.h"

#include <chrono>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "base/file_replacement.h"
#include "base/messages.h"
#include "base/stop_signals.h"
#include "batch/batch_steps.h"
#include "batch/child_process.h"
#include "batch/cpu_share.h"
#include "batch/input_run.h"
#include "batch/run_pool.h"

namespace batch {

namespace fs = boost::filesystem;

namespace {

// Slurm asks again every few seconds at most; so does the wait.
constexpr auto poll_interval = std::chrono::seconds(2);

// Inside single quotes the shell leaves everything but the quote itself alone. Each quote
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string taskScript(const BatchPlan& plan)
{
    // exec puts orvane-batch in the shell's place, so signals sent to the task's process reach it
    // directly. The index variable stays outside shellQuoted because the shell must expand it when
    // the task runs.
    std::string command = "exec " + shellQuoted(plan.batch_program) + " --task \"$SLURM_ARRAY_TASK_ID\"";
    for (const auto& [option, value] :
         std::vector<std::pair<std::string, std::string>>{{"--pipeline", plan.pipeline_file},
                                                          {"--settings", plan.settings_file},
                                                          {"--output", plan.output_folder},
                                                          {"--list", inputListFile(plan.output_folder)},
                                                          {"--orvane", plan.orvane_program}})
        command += " " + option + " " + shellQuoted(value);
    for (const auto& setting : plan.settings_overrides)
        command += " --set " + shellQuoted(setting.text);
    return "#!/bin/sh\n"
           "# One input of the batch, run as orvane-batch runs it here: it skips an input\n"
           "# that completed, so a requeued task does no harm.\n" +
           command + "\n";
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// True while squeue still lists a task of the job.
bool jobQueued(const std::string& job)
{
    const auto listed = runToEnd({"squeue", "--noheader", "--jobs=" + job, "--format=%i"});
    // A squeue that fails for another reason, such as a controller that does not answer, counts as
    // still queued, so a passing failure does not end the wait. Slurm forgets finished jobs after
    // a while, and then the invalid id means that the array is gone.
    if (listed.status != 0)
        return listed.out.find("Invalid job id") == std::string::npos;
    return listed.out.find_first_not_of(" \n") != std::string::npos;
}

// A status file left by an earlier run is older than the submission and does not count. Seconds
// are compared first and nanoseconds only when they are equal, and the file must also hold a
// readable record.
bool recordedSince(const std::string& folder, const timespec& since)
{
    struct stat info {};
    if (::stat((fs::path(folder) / "status").c_str(), &info) != 0 || !lastRecord(folder))
        return false;
    return info.st_mtim.tv_sec > since.tv_sec ||
           (info.st_mtim.tv_sec == since.tv_sec && info.st_mtim.tv_nsec >= since.tv_nsec);
}

// Waits for the array to leave the queue, telling of each input as its
// record appears. Returns the signal that stopped the wait, or 0.
int awaitArray(const PreparedBatch& batch, const std::string& job, const timespec& submitted)
{
    // Places already reported, so that each input's end is printed once however many polls see its
    // record.
    std::set<std::size_t> told;
    int cancelled = 0;
    for (bool queued = true; queued;) {
        const auto next_poll = std::chrono::steady_clock::now() + poll_interval;
        // Naps of 50 ms let a stop request cut the two-second pause short, while squeue is not
        // asked more often than the interval otherwise.
        while (std::chrono::steady_clock::now() < next_poll && base::stopRequests() == cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (base::stopRequests() > cancelled) {
            // Pending tasks go; running ones get SIGTERM and stop in order,
            // and a second request ends them at once.
            const bool first = cancelled == 0;
            // Must come after first is worked out, which depends on the old count. From here on
            // only a further request triggers another scancel.
            cancelled = base::stopRequests();
            const auto answer = runToEnd(first ? std::vector<std::string>{"scancel", job}
                                               : std::vector<std::string>{"scancel", "--signal=KILL", job});
            base::printMessage("Cancelling job " + job +
                               (answer.status == 0 ? "" : ": " + firstLine(answer.out)));
        }
        // Asked before the records are looked at: when the array has left the queue, the loop
        // below still runs once more and reports the tasks that ended since the last poll.
        queued = jobQueued(job);
        for (const auto place : batch.to_run) {
            const auto& input = batch.plan.inputs[place];
            if (told.count(place) || !recordedSince(input.folder, submitted))
                continue;
            told.insert(place);
            base::printMessage(runEndLine(batch.plan, place, *lastRecord(input.folder)));
        }
    }
    return cancelled ? base::stopSignal() : 0;
}

} // namespace

// Joins each stretch of consecutive indices into one range. For 0, 1, 2, 5, 7, 8 the first pass
// moves end to the 2 and writes "0-2", the next finds 5 alone, and the last writes "7-8". An empty
// list gives an empty string.
std::string arrayRanges(const std::vector<std::size_t>& indices)
{
    std::string ranges;
    for (std::size_t k = 0; k < indices.size();) {
        std::size_t end = k;
        while (end + 1 < indices.size() && indices[end + 1] == indices[end] + 1)
            ++end;
        ranges += (ranges.empty() ? "" : ",") + std::to_string(indices[k]) +
                  (end > k ? "-" + std::to_string(indices[end]) : "");
        k = end + 1;
    }
    return ranges;
}

std::vector<std::string> sbatchCommand(const SlurmRequest& request, const std::vector<std::size_t>& tasks,
                                       const std::string& script, const std::string& log_folder,
                                       const std::string& working_folder, int cpus_per_task)
{
    // With --parsable sbatch prints just the job id, which submitToSlurm reads back. A limit
    // follows the ranges after a percent sign: tasks 0 to 2 and 5 with at most 4 running give
    // "--array=0-2,5%4". In the log name Slurm replaces %A by the array's job id and %a by the
    // task index. The working folder is passed on so that relative paths in the script mean the
    // same in the tasks.
    std::vector<std::string> command{
        "sbatch",
        "--parsable",
        "--job-name=orvane-batch",
        "--array=" + arrayRanges(tasks) +
            (request.max_running > 0 ? "%" + std::to_string(request.max_running) : ""),
        "--cpus-per-task=" + std::to_string(cpus_per_task),
        "--requeue",
        "--chdir=" + working_folder,
        "--output=" + (fs::path(log_folder) / "%A_%a.log").string()};
    if (!request.partition.empty())
        command.push_back("--partition=" + request.partition);
    if (!request.time.empty())
        command.push_back("--time=" + request.time);
    // The script has to come last, since sbatch hands any words after it to the script as
    // arguments.
    command.push_back(script);
    return command;
}

int submitToSlurm(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    const PreparedBatch batch = prepareBatch(options, registry);
    updateSummary(batch);
    // An empty array cannot be submitted, so the batch is concluded here with no stop signal.
    if (batch.to_run.empty()) {
        base::printMessage("Nothing to submit: every input completed earlier");
        return concludeBatch(batch, 0);
    }
    const std::string files = batchFilesFolder(batch.plan.output_folder);
    const std::string script = (fs::path(files) / "slurm-task.sh").string();
    const std::string reason = base::replaceFileContent(script, taskScript(batch.plan));
    if (!reason.empty())
        throw BatchError("cannot write \"" + script + "\": " + reason);
    const std::string log_folder = (fs::path(files) / "slurm").string();
    // Slurm does not create the folder of its output files, so it must exist before a task starts.
    fs::create_directories(log_folder);

    // Read before sbatch runs: a task may finish before sbatch's answer is handled, and its record
    // must still count as new. The wall clock is used because file times are compared with it.
    timespec submitted{};
    clock_gettime(CLOCK_REALTIME, &submitted);
    const auto answer = runToEnd(sbatchCommand(options.slurm, batch.to_run, script, log_folder,
                                               fs::current_path().string(), cpus_per_run));
    // 127 is the usual status for a command that was not found, so this is told apart from an
    // sbatch that ran and refused the job.
    if (answer.status < 0 || answer.status == 127)
        throw BatchError("cannot run sbatch: is Slurm's sbatch on PATH?");
    if (answer.status != 0)
        throw BatchError("sbatch did not take the job array: " + firstLine(answer.out));
    // On a multi-cluster setup the answer has the form "1234;cluster", of which "1234" is kept.
    // Without a semicolon find gives npos and the whole line is the id.
    const std::string job = firstLine(answer.out).substr(0, firstLine(answer.out).find(';'));
    base::printMessage("Submitted job array " + job + ": " + std::to_string(batch.to_run.size()) +
                       " tasks" +
                       (options.slurm.max_running > 0
                            ? ", at most " + std::to_string(options.slurm.max_running) + " at once"
                            : ""));
    if (!options.slurm.wait) {
        base::printMessage("orvane-batch --output " + batch.plan.output_folder +
                           " --status shows how it goes");
        return base::exit_ok;
    }
    return concludeBatch(batch, awaitArray(batch, job, submitted));
}

} // namespace batch
