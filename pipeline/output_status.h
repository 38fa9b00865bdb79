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

// A write handed to a thread of its own, so that the frame loop does not
// wait for the disk: begun before the thread starts, ended once the thread
// has noted how it went (noteOutputWrite) and said what went wrong.
void beginOutputWrite();
void endOutputWrite();

// Waits until every write begun has ended. The driver calls it once the
// stages have stopped, so that what the writes say comes before the run's
// last lines; the two lists below wait for them as well.
void awaitOutputWrites();

// The files expected but never attempted, in name order.
std::vector<std::string> unattemptedOutputs();

// The files whose latest write failed, in name order.
std::vector<std::string> failedOutputs();

// Forgets every file; for runs that share one process, such as tests.
void resetOutputStatus();

} // namespace pipeline
