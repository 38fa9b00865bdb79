#pragma once

#include <string>

#include <boost/optional.hpp>

namespace app {

extern const std::string usage_text;

struct CommandLine {
    std::string pipeline_file;
    std::string settings_file;
    std::string input;
};

// Empty when the command line is rejected: an unknown or repeated option, a
// missing value or option, or a stray word.
boost::optional<CommandLine> parseCommandLine(int argc, const char* const argv[]);

} // namespace app
