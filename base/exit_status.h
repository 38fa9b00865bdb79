#pragma once

namespace base {

// The exit statuses of every program, in one table: each program ends with
// the ones its manual page lists, and a number keeps its sense wherever it
// is used. The README lists them for users.
enum ExitStatus : int {
    exit_ok = 0,
    // The command line was rejected; the usage line is printed.
    exit_usage = 1,
    // What the program was given cannot be used: a configuration file, a
    // setting, an input, or (for the companion programs) the file or
    // folder it is to write.
    exit_unusable = 2,
    // The work could not all be done: a stage of orvane failed while the
    // frames ran, an input of orvane-batch did not complete, an output of
    // orvane-scenes cannot be written.
    exit_incomplete = 3,
    // orvane: the result file could not be written.
    exit_result_unwritten = 4,
};

// A program stopped by a signal ends as a shell reports a process the
// signal killed: 128 and the signal's number (130 for SIGINT, 143 for
// SIGTERM).
constexpr int exitStatusOfSignal(int signal_number)
{
    return 128 + signal_number;
}

} // namespace base
