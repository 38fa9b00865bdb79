/*
 * Records the stop requests a process receives so that its work can ask for them between steps.
 * The handler that watchStopSignals installs has judgeStopSignal classify each signal, then drops
 * it, records it or ends the process. It shares its state with ordinary code through lock-free
 * atomics, since a handler may interrupt any instruction and must not wait for a lock.
 */
#include "base/stop_signals.h"

#include <atomic>
#include <csignal>
#include <ctime>

#include "base/temporary_files.h"

namespace base {

namespace {

std::atomic<int> latest_signal{0};
std::atomic<int> requests{0};
std::atomic<long long> last_request_ns{0};
std::atomic<bool> later_ends_the_program{true};
std::atomic<MonotonicClock> stop_clock{nullptr};
static_assert(std::atomic<long long>::is_always_lock_free, "signal handlers need lock-free state");
static_assert(std::atomic<MonotonicClock>::is_always_lock_free, "signal handlers need lock-free state");

constexpr long long repeat_window_ns = stop_repeat_window_ms * 1000000LL;

long long systemNanoseconds() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long nowNanoseconds() noexcept
{
    const MonotonicClock clock = stop_clock.load();
    return clock ? clock() : systemNanoseconds();
}

void endAtOnce(int signal_number) noexcept
{
    // This comes before the signal is raised, as no destructor runs once the default action ends
    // the process.
    removeRegisteredTemporaries();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // With the default action back, the process dies of the signal itself, and its parent sees
    // that in the wait status.
    sigaction(signal_number, &fallback, nullptr);
    // The handler runs with its signal blocked; raised now it would wait.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal_number);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    std::raise(signal_number);
}

extern "C" void noteStopSignal(int signal_number)
{
    const long long now = nowNanoseconds();
    switch (judgeStopSignal(requests.load(), last_request_ns.load(), now)) {
    case StopVerdict::repeat:
        // The time stored stays that of the request taken, so a row of repeats does not stretch
        // the window.
        return;
    case StopVerdict::later_request:
        if (later_ends_the_program.load()) {
            endAtOnce(signal_number);
            return;
        }
        break;
    case StopVerdict::first_request:
        break;
    }
    // The count goes up last: whoever reads a count above 0 finds the time and the signal already
    // stored.
    last_request_ns.store(now);
    latest_signal.store(signal_number);
    requests.fetch_add(1);
}

} // namespace

StopVerdict judgeStopSignal(int requests_so_far, long long last_request, long long now_ns) noexcept
{
    if (requests_so_far == 0)
        return StopVerdict::first_request;
    // The window is 1000 ms, or 1000000000 ns, with its end included: a signal exactly that long
    // after the last request is a repeat, one a nanosecond later is a new request.
    return now_ns - last_request <= repeat_window_ns ? StopVerdict::repeat : StopVerdict::later_request;
}

void watchStopSignals(LaterStopRequest later)
{
    // Stored before the handler is installed, so that the first signal already finds the policy
    // chosen.
    later_ends_the_program.store(later == LaterStopRequest::ends_the_program);
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // SIGINT and SIGTERM wait for each other's handler, which reads and
    // writes the state as one.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() noexcept
{
    return latest_signal.load();
}

int stopRequests() noexcept
{
    return requests.load();
}

long long millisecondsSinceStopRequest() noexcept
{
    if (requests.load() == 0)
        return -1;
    return (nowNanoseconds() - last_request_ns.load()) / 1000000LL;
}

void useStopClock(MonotonicClock clock) noexcept
{
    stop_clock.store(clock);
}

StopRequested::StopRequested(int signal_number)
    : std::runtime_error("stopped by " + signalName(signal_number) + "; nothing was written"),
      signal_number(signal_number)
{
}

void throwIfStopRequested()
{
    if (const int signal_number = stopSignal())
        throw StopRequested(signal_number);
}

std::string signalName(int signal_number)
{
    return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM"
                                                                         : std::to_string(signal_number);
}

} // namespace base
