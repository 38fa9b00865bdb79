#pragma once

namespace pipeline {

// Process-wide settings that make a run faster without changing what any
// stage computes. Called once, before the pipeline is built; the benchmark
// tools call it too, so that they time what the program does.
void setUpRun();

// Starts OpenCV's worker threads, which it otherwise starts inside the first
// parallel loop of the first frame. Called on the consumer thread before it
// waits for that frame, so the start overlaps with decoding it.
void startWorkers();

} // namespace pipeline
