#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "command_line/program_usage.h"

namespace scenes {

// What the report page is made from and where it goes: <folder>/index.html,
// its pictures in <folder>/images/, or every picture inside the page with
// `single_file`.
struct ReportOptions {
    std::string result;
    std::string input;
    std::string folder;
    std::optional<std::string> trace;      // a keyframe trace of the run, for its plot
    std::optional<std::string> run_report; // orvane --report's file of the run
    std::optional<double> fps;             // a folder of frames' rate, for its times
    std::size_t count = 3;                 // images of each scene
    bool single_file = false;
};

// The options of `report` as its command line gives them. Throws
// command_line::CommandLineProblem for a value it cannot take.
ReportOptions reportOptions(const command_line::CommandLineWords& words);

// Writes the report page and its pictures as one set of files, replacing
// those of an earlier report into the folder, and says what it wrote.
// Throws as a command's run does (scenes/commands.h).
void writeReport(const ReportOptions& options);

} // namespace scenes
