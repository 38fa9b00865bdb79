#include "scenes/stop_request.h"

#include <csignal>
#include <string>

namespace scenes {

namespace {

volatile std::sig_atomic_t requested = 0;

void onSignal(int signal_number)
{
    requested = signal_number;
}

} // namespace

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The next one takes the default way out, for work that does not stop.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Stopped::Stopped(int signal_number)
    : std::runtime_error(std::string("stopped by ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM") +
                         "; nothing was written"),
      signal_number(signal_number)
{
}

void checkStopRequest()
{
    if (requested)
        throw Stopped(requested);
}

} // namespace scenes
