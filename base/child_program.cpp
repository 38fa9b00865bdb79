/*
 * Finds programs and runs one as a child that stops together with its parent. The lookup functions
 * return an empty string when nothing runnable is found. runPassingThrough prepares the words and
 * environment, forks, and then polls, passing stop requests on to the child until it ends. It
 * relies on the stop signal state in base/stop_signals.h, which it reads but does not set up.
 */
#include "base/child_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "base/exit_status.h"
#include "base/stop_signals.h"

extern char** environ;

namespace base {

namespace fs = boost::filesystem;

// The pointers lead into the given strings, so the vector must outlive the list and stay
// unchanged. The closing null is what execve needs to find the end.
std::vector<char*> wordPointers(std::vector<std::string>& words)
{
    std::vector<char*> list;
    for (auto& word : words)
        list.push_back(&word[0]);
    list.push_back(nullptr);
    return list;
}

bool isRunnableProgram(const std::string& path)
{
    boost::system::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string programOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    // The <= lets an empty last entry count: "/bin:" gives "/bin", then an empty entry at position
    // 5, which stands for the current folder. An unset PATH is likewise one empty entry.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(end == start ? "." : folders.substr(start, end - start)) / name;
        if (isRunnableProgram(candidate.string()))
            return fs::absolute(candidate).string();
        start = end + 1;
    }
    return "";
}

std::string runningProgram()
{
    boost::system::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "" : self.string();
}

std::string namedProgram(const std::string& named)
{
    const std::string found = named.find('/') == std::string::npos ? programOnPath(named)
                                                                    : fs::absolute(named).string();
    return !found.empty() && isRunnableProgram(found) ? found : "";
}

// `beside` is filled in even when the search falls back to PATH, so the caller can name the place
// tried first.
std::string programBeside(const std::string& this_program, const std::string& name, std::string& beside)
{
    beside = (fs::path(this_program).parent_path() / name).string();
    if (isRunnableProgram(beside))
        return beside;
    return programOnPath(name);
}

std::vector<std::string> headlessEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY")
            environment.push_back(text);
    }
    return environment;
}

// Runs in the child between fork and exec. Its own process group keeps a terminal's Ctrl-C from
// reaching it directly, so the parent's passing on is what delivers it.
void becomeStoppableChild(pid_t parent)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the death signal was arranged, and then none would come; a
    // changed parent id reveals that.
    if (::getppid() != parent)
        ::_exit(exitStatusOfSignal(SIGTERM));
    // A blocked mask and ignored signals survive exec, so both are reset for the new program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE})
        std::signal(signal_number, SIG_DFL);
}

int runPassingThrough(const std::vector<std::string>& command, const std::string& folder)
{
    std::vector<std::string> words = command;
    auto environment = headlessEnvironment();
    auto argv = wordPointers(words);
    auto envp = wordPointers(environment);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        becomeStoppableChild(parent);
        // The folder changes before exec, so a relative command[0] is resolved from the new
        // folder.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        const std::string problem = "Error: cannot run \"" + command[0] + "\": " + std::strerror(errno) + "\n";
        [[maybe_unused]] auto ignored = ::write(1, problem.data(), problem.size());
        ::_exit(127);
    }
    int passed_on = 0;
    for (;;) {
        // Requests are counted, so a repeated signal is passed on too; several within one pause
        // reach the child as one.
        if (stopRequests() > passed_on) {
            passed_on = stopRequests();
            ::kill(child, stopSignal());
        }
        int wait_status = 0;
        // WNOHANG keeps the loop free to notice stop requests while the child runs.
        const pid_t ended = ::waitpid(child, &wait_status, WNOHANG);
        if (ended == child)
            return WIFSIGNALED(wait_status) ? exitStatusOfSignal(WTERMSIG(wait_status))
                                            : WEXITSTATUS(wait_status);
        if (ended < 0 && errno != EINTR)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace base
