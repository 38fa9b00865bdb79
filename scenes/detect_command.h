#pragma once

#include <stdexcept>
#include <string>

#include "command_line/program_usage.h"

namespace scenes {

// detect's command line: its own options, and those of split, images and
// report under its --split-..., --images-... and --report-... names, taken
// from their usages (report's files and rate are detect's own).
command_line::ProgramUsage detectUsage(const command_line::ProgramUsage& split,
                                       const command_line::ProgramUsage& images,
                                       const command_line::ProgramUsage& report);

// The options of a command that detect passes on under "<prefix>-<name>",
// as that command's own words, with `arguments` as its arguments.
command_line::CommandLineWords passedOnWords(const command_line::CommandLineWords& words,
                                             const command_line::ProgramUsage& command,
                                             const std::string& prefix,
                                             std::vector<std::string> arguments);

// The command ends with the status of a program it ran, which has said
// what there is to say: nothing more is printed.
class EndedWithStatus : public std::runtime_error {
public:
    explicit EndedWithStatus(int status)
        : std::runtime_error("ended with status " + std::to_string(status)), status(status)
    {
    }
    int status;
};

} // namespace scenes
