#pragma once

namespace pipeline {

// The process-wide note that the user asked the run to stop (SIGINT or
// SIGTERM). The driver stops feeding frames on it, and a stage that would
// otherwise wait without end, such as a key wait in the debug window, gives
// up its wait so that the frame in progress can finish.

// Safe to call from a signal handler.
void noteInterruption(int signal_number) noexcept;

// The signal that asked the run to stop, or 0.
int interruption() noexcept;

} // namespace pipeline
