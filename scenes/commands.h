#pragma once

#include <string>
#include <vector>

#include "app/program_usage.h"

namespace scenes {

// A sub-command of orvane-scenes: its command line, and what runs it. The
// run throws app::CommandLineProblem for an option value it cannot take,
// base::OutputProblem for an output it cannot write, base::StopRequested
// when a signal asked to stop, and std::runtime_error for an input it
// cannot use.
struct Command {
    std::string name;
    app::ProgramUsage usage;
    void (*run)(const app::CommandLineWords& words);
};

// The program's own usage, for a command line that names no command.
const app::ProgramUsage& programUsage();

const std::vector<Command>& commands();

void runList(const app::CommandLineWords& words);
void runSplit(const app::CommandLineWords& words);
void runImages(const app::CommandLineWords& words);

} // namespace scenes
