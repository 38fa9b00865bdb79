#pragma once

namespace batch {

// SIGINT and SIGTERM ask the batch to stop: it starts no further run and
// passes the request on to each run going on, which stops in order. A
// later request (more than a second after the last) is passed on too and
// ends the runs at once; a repeat within that second, as when a signal
// reaches a whole process group, is the same request.
void watchStopRequests();

// The latest signal, or 0 when none came.
int stopSignal();

// How many requests came so far.
int stopRequests();

} // namespace batch
