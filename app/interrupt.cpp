#include "app/interrupt.h"

#include <atomic>
#include <csignal>

namespace app {

namespace {

std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void noteSignal(int signal_number)
{
    received_signal.store(signal_number);
}

} // namespace

void watchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // the second signal takes the default way out
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal()
{
    return received_signal.load();
}

} // namespace app
