#pragma once

#include <string>

#include <boost/optional.hpp>

namespace batch {

// What one finished run of an input left: written to its folder's status
// file, as one atomic replacement, only once the run has ended.
struct RunRecord {
    std::string status; // completed, failed, interrupted or killed
    int exit_code = 0;  // the run's exit status; 128 + the signal when one ended it
    std::string frames; // each empty when not known
    std::string keyframes;
    std::string classes;
    std::string seconds;
    std::string fingerprint;   // of what the run depended on (inputFingerprint)
    std::string result_digest; // of the result file it left; empty when it left none
};

std::string recordText(const RunRecord& record);

// None when the text lacks a field: such a status file was not written by
// a finished run and counts as no record at all.
boost::optional<RunRecord> parseRecord(const std::string& text);

// What the exit status says of a run: completed (0), interrupted (130, 143:
// stopped in order by SIGINT or SIGTERM), killed (by another signal),
// failed (anything else).
std::string statusOfExit(int exit_code, bool by_signal);

} // namespace batch
