#pragma once

namespace app {

// Process-wide settings that make a run faster without changing what any
// stage computes. Called once, before the pipeline is built; the benchmark
// tools call it too, so that they time what the program does.
void setUpRun();

} // namespace app
