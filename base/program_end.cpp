/*
 * Turns how a program's work ends, by returning or by throwing, into main's exit status;
 * StopRequested is caught first because the handler for std::exception would take it too.
 */
#include "base/program_end.h"

#include <exception>
#include <string>

#include "base/exit_status.h"
#include "base/messages.h"
#include "base/stop_signals.h"

namespace base {

int endOfProgram(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const StopRequested& stopped) {
        printMessage(std::string("Error: ") + stopped.what());
        return exitStatusOfSignal(stopped.signal_number);
    } catch (const std::exception& error) {
        printMessage(std::string("Error: ") + error.what());
        return exit_unusable;
    }
}

} // namespace base
