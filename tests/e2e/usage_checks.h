#pragma once

// What every orvane program answers to --help, --version and a command line
// it rejects, checked the same way for each.

#include <string>
#include <vector>

#include "run_orvane.h"

namespace e2e {

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Status 0, `usage_line` first, and each of `rows` (an option's forms, or
// an argument) starting exactly one indented line that goes on to say what
// it is.
void expectHelp(const RunResult& result, const std::string& usage_line,
                const std::vector<std::string>& rows);

// Status 0 and the one line "<program> <version>", the version being the
// project's own.
void expectVersion(const RunResult& result, const std::string& program);

// Status 1, the program's usage line, then the line naming the problem.
void expectRejected(const RunResult& result, const std::string& usage_line,
                    const std::string& problem);

} // namespace e2e
