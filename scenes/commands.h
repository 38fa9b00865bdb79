#pragma once

#include <string>
#include <vector>

#include "command_line/program_usage.h"

namespace scenes {

// A sub-command of orvane-scenes: its command line, and what runs it. The
// run throws command_line::CommandLineProblem for an option value it cannot take,
// base::OutputProblem for an output it cannot write, base::StopRequested
// when a signal asked to stop, and std::runtime_error for an input it
// cannot use.
struct Command {
    std::string name;
    command_line::ProgramUsage usage;
    void (*run)(const command_line::CommandLineWords& words);
};

// The program's own usage, for a command line that names no command.
const command_line::ProgramUsage& programUsage();

const std::vector<Command>& commands();

void runList(const command_line::CommandLineWords& words);
void runSplit(const command_line::CommandLineWords& words);
void runImages(const command_line::CommandLineWords& words);
void runReport(const command_line::CommandLineWords& words);
void runDetect(const command_line::CommandLineWords& words);

// Reads a command's options as its run would, throwing what it would throw
// for a value it cannot take, without running it: detect checks the
// options it passes on before its long work.
void checkSplitOptions(const command_line::CommandLineWords& words);
void checkImagesOptions(const command_line::CommandLineWords& words);

} // namespace scenes
