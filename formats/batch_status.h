#pragma once

#include <string>

#include <boost/optional.hpp>

namespace formats {

// What one finished run of an input left: written by orvane-batch to the
// input's folder as its status file, one "name: value" line a field.
struct RunRecord {
    std::string status; // completed, failed, interrupted or killed
    int exit_code = 0;  // the run's exit status; 128 + the signal when one ended it
    std::string frames; // each empty when not known
    std::string keyframes;
    std::string classes;
    std::string seconds;
    std::string fingerprint;   // of what the run depended on
    std::string result_digest; // of the result file it left; empty when it left none
};

std::string recordText(const RunRecord& record);

// None when the text lacks a field: such a status file was not written by
// a finished run and counts as no record at all.
boost::optional<RunRecord> parseRecord(const std::string& text);

} // namespace formats
