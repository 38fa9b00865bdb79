#pragma once

#include <string>
#include <vector>

namespace formats {

// "Input,Status,Exit Code,Frames,Keyframes,Classes,Seconds,Folder"
extern const char* const batch_summary_header;

// One row of orvane-batch's summary.csv: an input, as given.
struct SummaryRow {
    std::string input;
    // A run's status (batch_status.h); running; unfinished: begun, ended
    // without a record (killed, or lost with its machine); result missing or
    // result changed: completed, but its result file went or changed since;
    // not started.
    std::string status;
    std::string exit_code, frames, keyframes, classes, seconds; // each empty when not known
    std::string folder; // the input's folder in the output folder, by name
};

// The summary's text: the header, then a line a row. An input or a folder
// that holds a comma, a quote or a line break is quoted, its quotes doubled.
std::string summaryCsv(const std::vector<SummaryRow>& rows);

// Reads a summary back. Throws std::runtime_error naming the file, and the
// line for a row that is not one. Windows line ends and a UTF-8
// byte-order mark are taken.
std::vector<SummaryRow> readSummaryCsv(const std::string& path);

} // namespace formats
