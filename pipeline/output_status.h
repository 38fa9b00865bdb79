#pragma once

#include <string>
#include <vector>

namespace pipeline {

// A process-wide record of how the latest write of each result file went.
// Stages that write files note every attempt; the driver asks at the end of
// the run, so that a result which could not be written is not reported as
// success. Safe to use from any thread.
void noteOutputWrite(const std::string& file, bool succeeded);

// A stage that will write `file` on keyframes says so when it is built, so
// that a run which never wrote it can say that too.
void noteOutputExpected(const std::string& file);

// The files expected but never attempted, in name order.
std::vector<std::string> unattemptedOutputs();

// The files whose latest write failed, in name order.
std::vector<std::string> failedOutputs();

// Forgets every file; for runs that share one process, such as tests.
void resetOutputStatus();

} // namespace pipeline
