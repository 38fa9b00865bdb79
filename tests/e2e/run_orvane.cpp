/*
 * Runs a program as a child process and gathers its exit status, ending signal, output and memory
 * samples; the rest prepares temporary folders and sample frames for such runs. runOrvane forks,
 * points the child's standard streams at files or a pseudo-terminal, and then polls until the
 * child ends or the deadline passes. Each poll drains the terminal and, where the options ask for
 * it, samples memory and decides whether a signal is due. The captured files live in a TempDir, so
 * they are read back before the function returns.
 */
#include "run_orvane.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <pty.h>
#include <unistd.h>

#include <boost/algorithm/string/predicate.hpp>

namespace e2e {

namespace fs = boost::filesystem;

namespace {

// Takes root's override of file rights out of what the next exec grants.
// Harmless for other users, who never had it.
void giveUpFileOverride()
{
    if (geteuid() != 0)
        return;
    // A capability dropped from the bounding set cannot be put back, so this is called only in a
    // forked child, never in the test program itself. Both have to go, as either one lets root
    // read a locked file.
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// The process's resident memory from /proc, or -1 when it cannot be read.
long residentKib(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    // A process that has ended but has not been waited for has no VmRSS line, and so gives -1 as
    // well.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Whether the process has a handler for the signal. Until it has, the signal
// would end it by its default action: on a loaded machine the start, which
// loads a few hundred libraries, can take longer than any fixed delay.
bool catchesSignal(pid_t process, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    // SigCgt is a hexadecimal mask in which signal n has bit n - 1: a handler for SIGTERM, 15,
    // sets bit 14, which is 4000.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1u;
    return false;
}

} // namespace

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

RunResult runOrvane(const std::vector<std::string>& arguments, const RunOptions& options)
{
    // Output goes to files rather than pipes, so a child that prints a lot never blocks on a full
    // pipe while the parent is polling.
    TempDir capture;
    const std::string out_path = capture.file("stdout");
    const std::string err_path = capture.file("stderr");
    const std::string program = options.program.empty() ? ORVANE_BINARY : options.program;

    std::vector<std::string> argv_storage{program};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    // The pointers lead into argv_storage, which must not change from here on; execv needs the
    // null at the end.
    std::vector<char*> argv;
    for (auto& word : argv_storage)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1, terminal_child = -1;
    if (options.stderr_terminal && openpty(&terminal, &terminal_child, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // A group of its own, so that a time-out ends whatever it started too.
        setpgid(0, 0);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // With both streams on the terminal, the output file stays empty and result.err holds
        // everything in the order it was written.
        dup2(options.stderr_terminal && options.stdout_terminal_too ? terminal_child : out, 1);
        dup2(options.stderr_terminal ? terminal_child : err, 2);
        dup2(in, 0);
        if (!options.keep_display) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        // Set after the display variables are removed, so a test can still supply its own DISPLAY.
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
            _exit(127);
        if (options.honour_file_rights)
            giveUpFileOverride();
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
        // child copied from the test program.
        _exit(127);
    }

    setpgid(child, child); // as the child does, whichever comes first
    RunResult result;
    std::string terminal_text;
    auto drainTerminal = [&] {
        if (terminal < 0)
            return;
        char chunk[4096];
        for (;;) {
            // A read without waiting data fails at once, as does one after the child's end has
            // closed; both end the loop.
            const ssize_t got = read(terminal, chunk, sizeof chunk);
            if (got <= 0)
                break;
            terminal_text.append(chunk, static_cast<std::size_t>(got));
        }
    };
    if (terminal >= 0) {
        close(terminal_child);
        // Without this, a silent child would hold up the polling, and with it the signals and the
        // deadline.
        fcntl(terminal, F_SETFL, O_NONBLOCK);
    }
    using Clock = std::chrono::steady_clock;
    bool caught = false;
    Clock::time_point caught_at;
    bool signalled = false;
    bool repeated = false;
    Clock::time_point signalled_at;
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
    int wait_status = 0;
    for (;;) {
        // The check comes before the drain: once the child is known to have ended, the drain picks
        // up the last text it wrote. The other way round, text written between the two would be
        // lost.
        const pid_t done = waitpid(child, &wait_status, WNOHANG);
        drainTerminal();
        if (done == child)
            break;
        if (options.sample_memory) {
            const long rss = residentKib(child);
            if (rss > 0)
                result.rss_samples_kib.push_back(rss);
        }
        // The delay counts from the moment the handler is seen, not from the start: with a handler
        // seen after 2400 ms and a delay of 100 ms, the signal goes out after 2500 ms at the
        // earliest. signal_when is asked only after that, at each poll until it agrees.
        if (options.signal_number && !caught && catchesSignal(child, options.signal_number)) {
            caught = true;
            caught_at = Clock::now();
        }
        if (options.signal_number && !signalled && caught &&
            Clock::now() - caught_at > std::chrono::milliseconds(options.signal_after_ms) &&
            (!options.signal_when || options.signal_when())) {
            kill(child, options.signal_number);
            signalled = true;
            signalled_at = Clock::now();
        }
        if (signalled && !repeated && options.repeat_signal_after_ms &&
            Clock::now() - signalled_at > std::chrono::milliseconds(options.repeat_signal_after_ms)) {
            kill(child, options.signal_number);
            repeated = true;
        }
        if (Clock::now() > deadline) {
            // The negative number addresses the child's whole process group, whereas the signals
            // above go to the child alone.
            kill(-child, SIGKILL);
            waitpid(child, &wait_status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Includes up to one polling pause, so it can read some 5 ms more than the child took.
    if (signalled)
        result.ms_after_signal = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled_at)
                .count());
    if (WIFEXITED(wait_status) && !result.timed_out)
        result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        result.signal = WTERMSIG(wait_status);
    result.out = readFile(out_path);
    // Terminal text is given as received, with the carriage return that a terminal puts before
    // each newline.
    result.err = options.stderr_terminal ? terminal_text : readFile(err_path);
    if (terminal >= 0)
        close(terminal);
    return result;
}

bool fileRightsHonoured()
{
    // Tried once and kept for the whole program. If cat reads the locked file it ends with 0 and
    // the answer is false; a failed fork or a cat that cannot be started gives false too.
    static const bool honoured = [] {
        TempDir dir;
        const std::string locked = dir.write("locked", "x");
        fs::permissions(locked, fs::no_perms);
        // The power is given up for the next program, so a program must try.
        const pid_t child = fork();
        if (child == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            giveUpFileOverride();
            execl("/bin/cat", "cat", locked.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // cat ends with 1 when it cannot open the file.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 1;
    }();
    return honoured;
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    // An empty entry in PATH stands for the current folder.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        // Folders can carry the execute right too, hence the check for a regular file.
        if (fs::is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

TempDir::TempDir()
    : root(fs::temp_directory_path() / fs::unique_path("orvane-test-%%%%-%%%%-%%%%"))
{
    fs::create_directories(root);
}

// Links are passed over because setting rights follows them and would change the sample frames
// they point to. remove_all deletes the links, not their targets.
TempDir::~TempDir()
{
    boost::system::error_code ec;
    // Tests may take rights away to provoke failures; give them back first.
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
        if (!fs::is_symlink(it->path()))
            fs::permissions(it->path(), fs::owner_all, ec);
    fs::permissions(root, fs::owner_all, ec);
    fs::remove_all(root, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const
{
    const std::string path = file(name);
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the content is written
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::vector<std::string> sampleFrames()
{
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(ORVANE_SAMPLE_FRAMES))
        if (boost::algorithm::ends_with(entry.path().string(), ".png"))
            frames.push_back(entry.path().string());
    // A folder is listed in no particular order; sorting by name makes positions in the list
    // repeatable.
    std::sort(frames.begin(), frames.end());
    // An empty list would also make linkLoopedSampleFrames divide by zero.
    if (frames.empty())
        throw std::runtime_error("no sample frames under " ORVANE_SAMPLE_FRAMES);
    return frames;
}

void linkSampleFrames(const fs::path& folder, std::size_t count, std::size_t first)
{
    const auto frames = sampleFrames();
    fs::create_directories(folder);
    // A count of 0 means all frames from first on. Of 270 frames, first 200 and count 100 link the
    // last 70.
    const std::size_t end = count == 0 ? frames.size() : std::min(frames.size(), first + count);
    for (std::size_t k = first; k < end; ++k)
        fs::create_symlink(frames[k], folder / fs::path(frames[k]).filename());
}

void linkLoopedSampleFrames(const fs::path& folder, std::size_t count)
{
    const auto frames = sampleFrames();
    fs::create_directories(folder);
    // With 270 samples, frame_000271.png links to the first one again. The padded numbers keep the
    // order by name equal to the order of the loop.
    for (std::size_t k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06zu.png", k + 1);
        fs::create_symlink(frames[k % frames.size()], folder / name);
    }
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    // A newline at the end adds no empty line, but an empty line in the middle counts: "a\n\nb\n"
    // gives three.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace e2e
