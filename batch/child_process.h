#pragma once

#include <string>
#include <vector>

namespace batch {

struct ProgramOutput {
    int status = -1; // exit status; -1 when it could not run or a signal ended it
    std::string out; // standard output and standard error together
};

// Runs a program found on PATH to its end, as the Slurm commands are run.
ProgramOutput runToEnd(const std::vector<std::string>& command);

} // namespace batch
