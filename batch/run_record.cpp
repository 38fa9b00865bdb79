/*
 * Tests for death by signal first, so a code such as 143 reads as interrupted only when the run
 * itself exited with it.
 */
#include "batch/run_record.h"

#include <csignal>

#include "base/exit_status.h"

namespace batch {

std::string statusOfExit(int exit_code, bool by_signal)
{
    if (by_signal)
        return "killed";
    if (exit_code == 0)
        return "completed";
    if (exit_code == base::exitStatusOfSignal(SIGINT) || exit_code == base::exitStatusOfSignal(SIGTERM))
        return "interrupted";
    return "failed";
}

} // namespace batch
