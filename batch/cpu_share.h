#pragma once

namespace batch {

// A run with OpenCV held to one thread keeps about one CPU busy (the
// driver's decoding thread beside the stages adds a tenth); given more it
// gains little (two CPUs make it a fifth faster, fifteen no faster than
// two), so a batch gains most from running as many inputs as there are
// CPUs, each on one. A Slurm task asks for as much.
constexpr int cpus_per_run = 1;

// The CPUs this process may run on; under Slurm, no more than its task was
// given (SLURM_CPUS_PER_TASK).
int availableCpus();

// Inputs run at once when --jobs does not say: one a CPU.
int defaultJobs(int cpus);

// OpenCV's threads for each of `jobs` runs at once, so that together they
// do not ask for more CPUs than there are: the CPUs shared out evenly.
int threadsPerRun(int cpus, int jobs);

} // namespace batch
