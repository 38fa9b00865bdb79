#include "vision/display_check.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/messages.h"
#include "base/stop_signals.h"
#include "vision/window_module.h"

namespace vision {

namespace {

const std::chrono::milliseconds poll_interval{1};

std::string variableValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

[[noreturn]] void startWindowSystemAndExit(const WindowCalls& calls)
{
    // Qt says why it fails on standard error, and an exit from inside it
    // could flush a copy of the parent's buffered output: both go nowhere.
    const int nowhere = open("/dev/null", O_RDWR);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
    }
    try {
        calls.initSystem();
    } catch (...) {
        // An OpenCV built without a window system refuses the call.
        _exit(1);
    }
    // No destructors or exit handlers: they belong to the parent's state.
    _exit(0);
}

// Qt writes its warnings to standard error, beside the run's messages: that
// XDG_RUNTIME_DIR is not set, and, as the process ends, that the window's
// timers, started on the thread that runs the stages, cannot be stopped
// from the main thread (the process is ending: nothing is lost). None says
// anything the user can act on. Set before Qt starts, while the process is
// still single-threaded (see windowOpens); a user's own rules stand.
void quietQtWarnings()
{
    setenv("QT_LOGGING_RULES", "default.warning=false", 0);
}

void endChild(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string namedDisplay()
{
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::string value = variableValue(name);
        if (value.empty())
            continue;
        named += (named.empty() ? "" : " ") + std::string(name) + "=\"" + value + "\"";
    }
    return named;
}

bool displayAvailable()
{
    return !namedDisplay().empty();
}

// Debian's OpenCV draws with Qt 5, which ends the whole process with abort()
// when its platform cannot start, and which platform it starts is Qt's own
// choice: Qt 5 takes xcb even when only WAYLAND_DISPLAY is set, unless
// QT_QPA_PLATFORM says otherwise. Connecting to the X server or the Wayland
// socket ourselves would mirror that choice only as far as we copied it,
// and would not see a platform plugin that is missing or fails later. So a
// child process makes the call the window makes first and reports whether it
// lived through it. cv::namedWindow begins, in the Qt backend, by starting
// the application through the same routine as cvInitSystem, which is where
// Qt picks and opens its platform and where it aborts; the check stops
// there. Making the window too would flash it on the user's screen, perhaps
// take the focus, and take several times as long as the check (see
// docs/performance.md) for no further failure it could meet on a platform
// that opened.
//
// fork() copies only the calling thread: a lock that another thread held
// at that moment stays locked in the child for good. The driver builds
// every stage, and with it the debug window, before it starts the consumer
// thread or any OpenCV worker, so the process is single-threaded here; that
// also keeps ThreadSanitizer content, which refuses a child of a threaded
// process that starts threads of its own, as Qt does. Should a child hang
// regardless, the time limit ends it.
bool windowOpens(std::chrono::milliseconds limit)
{
    // Loaded here, before the fork, as the window would load it.
    const WindowCalls& calls = windowCalls();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        startWindowSystemAndExit(calls);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline || base::stopSignal()) {
            endChild(child);
            return false;
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

bool displayUsable()
{
    const std::string display = namedDisplay();
    if (display.empty())
        return false;
    static std::mutex mutex;
    static std::map<std::string, bool> answers;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = answers.find(display);
    if (known != answers.end())
        return known->second;
    quietQtWarnings();
    bool usable = false;
    try {
        usable = windowOpens();
    } catch (const std::runtime_error& error) {
        answers[display] = false;
        base::printMessage(std::string("Warning: ") + error.what() + "; running without the debug window");
        return false;
    }
    // An interrupted run is ending anyway; a warning would only confuse.
    if (!usable && !base::stopSignal())
        base::printMessage("Warning: cannot open the display " + display +
                           "; running without the debug window");
    answers[display] = usable;
    return usable;
}

} // namespace vision
