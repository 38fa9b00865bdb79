#include "app/interrupt.h"

#include <atomic>
#include <csignal>
#include <ctime>

#include "pipeline/interruption.h"

namespace app {

namespace {

// When the first request to stop arrived, in nanoseconds of the monotonic clock.
std::atomic<long long> first_signal_ns{0};
static_assert(std::atomic<long long>::is_always_lock_free, "signal handlers need lock-free state");

const long long repeat_window_ns = repeat_window_ms * 1000000LL;

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

extern "C" void noteSignal(int signal_number)
{
    const long long now = monotonicNanoseconds();
    if (!pipeline::interruption()) {
        first_signal_ns.store(now);
        pipeline::noteInterruption(signal_number);
        return;
    }
    // A repeat within a moment is the same request delivered twice: wrappers
    // such as timeout pass a signal on to the command and to its whole
    // process group. A later one is the user insisting: leave at once.
    if (now - first_signal_ns.load() > repeat_window_ns) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
}

} // namespace

void watchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

long long millisecondsSinceInterrupt()
{
    if (!pipeline::interruption())
        return -1;
    return (monotonicNanoseconds() - first_signal_ns.load()) / 1000000LL;
}

int interruptSignal()
{
    return pipeline::interruption();
}

} // namespace app
