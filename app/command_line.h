#pragma once

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/frame_range.h"

namespace app {

extern const std::string usage_text;

struct CommandLine {
    std::string pipeline_file;
    std::string settings_file;
    std::string input;
    boost::optional<std::string> report_file; // none: no run report
    std::vector<std::string> settings_overrides; // --set texts, in order
    base::FrameRange range;                      // --start and --end
};

// What the program does with its command line before any run.
struct CommandLineAnswer {
    boost::optional<CommandLine> run; // empty: nothing to run, end with `status`
    int status = 0;
};

// Answers --help and --version, and rejects an unknown or repeated option,
// a missing value or option, or a stray word with the usage line and a line
// naming what is wrong, printing what it says.
CommandLineAnswer answerCommandLine(int argc, const char* const argv[]);

} // namespace app
