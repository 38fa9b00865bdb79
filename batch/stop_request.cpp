/*
 * Turns SIGINT and SIGTERM into a count and a latest signal, kept in lock-free atomics that the
 * handler writes and ordinary code polls.
 */
#include "batch/stop_request.h"

#include <atomic>
#include <csignal>
#include <ctime>

namespace batch {

namespace {

std::atomic<int> latest_signal{0};
std::atomic<int> requests{0};
std::atomic<long long> last_request_ns{0};
static_assert(std::atomic<long long>::is_always_lock_free, "signal handlers need lock-free state");

constexpr long long repeat_window_ns = 1000000000LL;

extern "C" void noteStopRequest(int signal_number)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // The window runs from the last counted request, as ignored signals do not move it: of signals
    // at 0, 0.8 and 1.5 s, the first and third count.
    if (requests.load() > 0 && ns - last_request_ns.load() <= repeat_window_ns)
        return;
    last_request_ns.store(ns);
    latest_signal.store(signal_number);
    // Raised last, so whoever sees the new count also finds its signal stored.
    requests.fetch_add(1);
}

} // namespace

void watchStopRequests()
{
    struct sigaction action = {};
    action.sa_handler = noteStopRequest;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal()
{
    return latest_signal.load();
}

int stopRequests()
{
    return requests.load();
}

} // namespace batch
