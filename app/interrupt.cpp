#include "app/interrupt.h"

#include <csignal>

#include "pipeline/interruption.h"

namespace app {

namespace {

extern "C" void noteSignal(int signal_number)
{
    pipeline::noteInterruption(signal_number);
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
    return pipeline::interruption();
}

} // namespace app
