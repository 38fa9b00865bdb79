#pragma once

namespace app {

// Process-wide settings that make a run faster without changing what any
// stage computes. Called once, before the pipeline is built; the benchmark
// tools call it too, so that they time what the program does.
void setUpRun();

// Starts the worker threads that the stages share their longest work out to,
// which would otherwise start inside the first detection. Called on the
// consumer thread before it waits for the first frame, so the start overlaps
// with decoding it.
void startWorkers();

} // namespace app
