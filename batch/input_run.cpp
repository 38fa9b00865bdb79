/*
 * Runs orvane on one input in that input's folder and keeps the record by which later batches
 * decide whether to skip it. start() takes the input's lock, clears what an earlier run left and
 * forks the program; forward() passes signals to it; finish(), called with the wait status once
 * the child has been reaped, writes the status file and lets go of the lock. The status file is
 * the first thing removed and the last thing written, so its presence means that a run ended and
 * was recorded.
 */
#include "batch/input_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "base/child_program.h"
#include "base/exit_status.h"
#include "base/file_replacement.h"
#include "batch/digest.h"
#include "formats/run_report.h"

namespace batch {

namespace fs = boost::filesystem;

namespace {

const char* const status_name = "status";
const char* const log_name = "run.log";
// What orvane itself says it did (formats/run_report.h), from which the record's
// figures come.
const char* const report_name = "run-report.json";

std::string lockFile(const std::string& output_folder, const std::string& input_name)
{
    return (fs::path(batchFilesFolder(output_folder)) / "locks" / (input_name + ".lock")).string();
}

// The locks this process holds. It never probes them: where flock is made
// of POSIX locks, as on NFS, closing any descriptor of the file would let
// go of the lock the run holds.
std::set<std::string>& heldLocks()
{
    static std::set<std::string> held;
    return held;
}

std::string readText(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}

// Makes a removal in the folder last through a crash of the machine. A folder that cannot be
// opened or synced is passed over without an error.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file that does not exist is no error, so start() can call this on a new folder.
void removeFile(const fs::path& file)
{
    boost::system::error_code ec;
    fs::remove(file, ec);
    if (ec)
        throw BatchError("cannot remove \"" + file.string() + "\": " + ec.message());
}

// The temporaries of a result replacement that a killed run left behind.
void removeResultTemporaries(const fs::path& result)
{
    boost::system::error_code ec;
    const std::string prefix = result.filename().string() + ".";
    for (fs::directory_iterator it(result.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For the result out.csv this matches out.csv.x1.tmp but neither out.csv itself nor
        // other.tmp.
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            removeFile(it->path());
    }
}

// The environment of a run: headless, and OpenCV held to its share of the
// CPUs unless the user set that share already.
std::vector<std::string> runEnvironment(int threads)
{
    std::vector<std::string> environment = base::headlessEnvironment();
    bool threads_set = false;
    // An entry that is already there wins, whatever its value.
    for (const auto& entry : environment)
        threads_set = threads_set || entry.rfind("OPENCV_FOR_THREADS_NUM=", 0) == 0;
    if (!threads_set)
        environment.push_back("OPENCV_FOR_THREADS_NUM=" + std::to_string(threads));
    return environment;
}

std::string secondsText(std::chrono::steady_clock::duration elapsed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double>(elapsed).count());
    return text;
}

} // namespace

boost::optional<RunRecord> lastRecord(const std::string& input_folder)
{
    return parseRecord(readText((fs::path(input_folder) / status_name).string()));
}

// The record must say completed and carry today's fingerprint. If it holds a result digest, the
// result file must still match it: a deleted file digests to "", which differs, so the input runs
// again. Without a digest the fingerprint alone decides.
bool completedEarlier(const BatchPlan& plan, const BatchInput& input, const std::string& fingerprint)
{
    const auto record = lastRecord(input.folder);
    if (!record || record->status != "completed" || record->fingerprint != fingerprint)
        return false;
    if (record->result_digest.empty())
        return true;
    return fileDigest((fs::path(input.folder) / plan.result_name).string()) == record->result_digest;
}

bool runGoingOn(const std::string& output_folder, const std::string& input_name)
{
    const std::string lock = lockFile(output_folder, input_name);
    if (heldLocks().count(lock))
        return true;
    // Opened without O_CREAT: where there is no lock file, no run has taken the lock, and asking
    // should not leave one behind.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock lets several processes ask at once without taking each other for a run. Only
    // EWOULDBLOCK counts as held; the close below drops the lock if it was obtained.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

InputRun::InputRun(const BatchPlan& plan, std::size_t index, int opencv_threads)
    : plan(plan), index(index), threads(opencv_threads), fingerprint(inputFingerprint(plan, plan.inputs[index]))
{
}

InputRun::~InputRun()
{
    if (log_fd >= 0)
        ::close(log_fd);
    releaseLock();
}

// Can be called twice: finish() lets go first and the destructor then finds lock_fd at -1. The
// entry in heldLocks goes with the descriptor, or runGoingOn would keep reporting this input as
// running.
void InputRun::releaseLock()
{
    if (lock_fd < 0)
        return;
    ::close(lock_fd);
    lock_fd = -1;
    heldLocks().erase(lockFile(plan.output_folder, input().name));
}

std::string InputRun::inFolder(const std::string& name) const
{
    return (fs::path(input().folder) / name).string();
}

// Returns false when another process holds the input's lock, before any file in the input's folder
// is removed. Once it has returned true, the caller waits for the child and hands its status to
// finish().
bool InputRun::start()
{
    const std::string lock = lockFile(plan.output_folder, input().name);
    boost::system::error_code ec;
    fs::create_directories(fs::path(lock).parent_path(), ec);
    fs::create_directories(input().folder, ec);
    if (ec)
        throw BatchError("cannot make the folder \"" + input().folder + "\": " + ec.message());
    lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0)
        throw BatchError("cannot open \"" + lock + "\": " + std::strerror(errno));
    // Taken before the folder's record is read and its files are removed, so two batches cannot
    // clear or claim the same folder at once. LOCK_NB makes a busy input an answer rather than a
    // wait.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd);
        lock_fd = -1;
        return false;
    }
    heldLocks().insert(lock);

    // The names were given out so that no input gets another's folder; a
    // batch started since in the same output folder may still have made
    // one for another input of that name.
    const auto holder = folderInput(input().folder);
    if (holder && *holder != input().path) {
        releaseLock();
        throw BatchError("the folder \"" + input().folder + "\" holds the runs of \"" + *holder +
                         "\", not of \"" + input().path + "\"");
    }
    recordFolderInput(input().folder, input().path);
    // The old status goes first and its removal is synced before the rest is touched. Otherwise a
    // crash in between could leave a "completed" record beside files that are already gone.
    removeFile(inFolder(status_name));
    syncFolder(input().folder);
    removeFile(inFolder(log_name));
    removeFile(inFolder(report_name));
    // The result name is relative and may contain folders of its own, so its parent is made before
    // the run.
    if (!plan.result_name.empty()) {
        const fs::path result = inFolder(plan.result_name);
        fs::create_directories(result.parent_path(), ec);
        removeFile(result);
        removeResultTemporaries(result);
    }

    log_fd = ::open(inFolder(log_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0)
        throw BatchError("cannot write \"" + inFolder(log_name) + "\": " + std::strerror(errno));

    // The report is given by its bare name because the child changes into the input's folder
    // before the exec; the plan's paths are absolute and unaffected by that.
    std::vector<std::string> arguments{plan.orvane_program, "--pipeline", plan.pipeline_file,
                                       "--settings", plan.settings_file, "--input", input().path,
                                       "--report", report_name};
    for (const auto& setting : plan.settings_overrides) {
        arguments.push_back("--set");
        arguments.push_back(setting.text);
    }
    // Environment, arguments and folder are prepared before the fork, which leaves little for the
    // child to do between fork and exec.
    auto environment = runEnvironment(threads);
    auto argv = base::wordPointers(arguments);
    auto envp = base::wordPointers(environment);
    const std::string folder = input().folder;
    // Taken before the fork, as getpid() in the child would give the child's own number.
    const pid_t parent = ::getpid();
    started = std::chrono::steady_clock::now();
    child = ::fork();
    if (child < 0)
        throw BatchError(std::string("cannot start orvane: ") + std::strerror(errno));
    if (child == 0) {
        // The batch alone passes signals on, once each; should it die, the
        // run stops in order rather than going on unseen.
        base::becomeStoppableChild(parent);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(log_fd, 1);
        ::dup2(log_fd, 2);
        // execve does not search PATH, so orvane_program has to be a path. If it fails, the
        // message goes through descriptor 2 into run.log, and 127 becomes the exit code that
        // finish() records.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        const char* problem = "Error: cannot run orvane\n";
        [[maybe_unused]] auto ignored = ::write(2, problem, std::strlen(problem));
        ::_exit(127);
    }
    return true;
}

// Does nothing once finish() has set child to -1. The guard matters: kill() with -1 would signal
// every process this user may signal.
void InputRun::forward(int signal_number) const
{
    if (child > 0)
        ::kill(child, signal_number);
}

RunRecord InputRun::finish(int wait_status)
{
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The child has been reaped, so its number may be reused; forgetting it keeps forward() from
    // signalling a stranger.
    child = -1;
    ::fsync(log_fd);
    ::close(log_fd);
    log_fd = -1;

    RunRecord record;
    const bool by_signal = WIFSIGNALED(wait_status);
    // A run ended by SIGTERM (15) gets 143. As a program can also exit with 143 by itself,
    // by_signal is passed on to tell the two apart.
    record.exit_code = by_signal ? base::exitStatusOfSignal(WTERMSIG(wait_status)) : WEXITSTATUS(wait_status);
    record.status = statusOfExit(record.exit_code, by_signal);
    record.seconds = secondsText(elapsed);
    record.fingerprint = fingerprint;
    // A killed run leaves no report, and one that ended before its first
    // frame has no figures: neither is known.
    try {
        // When the report cannot be read, the exception is swallowed and the figures keep their
        // defaults; the run is recorded all the same.
        const auto report = formats::readRunReport(inFolder(report_name));
        if (report.stopped != formats::run_stopped_configuration) {
            record.frames = std::to_string(report.frames);
            record.keyframes = std::to_string(report.keyframes);
            record.classes = report.classes ? std::to_string(*report.classes) : "";
        }
    } catch (const std::exception&) {
    }
    // Digested only now that the run has ended. completedEarlier compares against this value; it
    // stays empty when there is no result file.
    if (!plan.result_name.empty()) {
        const std::string result = inFolder(plan.result_name);
        boost::system::error_code ec;
        if (fs::exists(result, ec))
            record.result_digest = fileDigest(result);
    }
    // Written while the lock is still held, so another batch cannot start on this input before its
    // record is in place. The lock is released ahead of the check, so a failed write frees the
    // input too.
    const std::string reason = base::replaceFileContent(inFolder(status_name), recordText(record));
    releaseLock();
    if (!reason.empty())
        throw BatchError("cannot write \"" + inFolder(status_name) + "\": " + reason);
    return record;
}

} // namespace batch
