#pragma once

namespace app {

// Exit statuses of the orvane command; the README lists them for users.
enum ExitStatus : int {
    exit_ok = 0,
    exit_usage = 1,         // the command line was rejected
    exit_config = 2,        // a configuration file, a setting or the input is unusable
    exit_stage_failure = 3, // a stage failed while the frames were running
    exit_output_failure = 4 // the result file could not be written
};

} // namespace app
