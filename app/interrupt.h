#pragma once

namespace app {

// Catches SIGINT and SIGTERM so that a run can stop in order: the driver
// stops feeding frames and lets the frame in progress finish. Another signal
// more than a second later ends the process at once.
void watchInterrupts();

// The signal that asked the run to stop, or 0.
int interruptSignal();

// Milliseconds since the first signal arrived, or -1 when none did.
long long millisecondsSinceInterrupt();

// A second signal this long after the first ends the process at once; one
// that comes sooner is taken for the first delivered twice.
constexpr long long repeat_window_ms = 1000;

} // namespace app
