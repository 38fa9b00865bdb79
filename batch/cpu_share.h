#pragma once

namespace batch {

// One run keeps about two CPUs busy: the driver decodes the next frame while
// the stages work on the last one, and OpenCV's own worker threads take
// little more. Given more it hardly gains (a run on two CPUs is as fast as
// on fifteen), so a batch gains most from running more inputs at once.
constexpr int cpus_per_run = 2;

// The CPUs this process may run on; under Slurm, no more than its task was
// given (SLURM_CPUS_PER_TASK).
int availableCpus();

// Inputs run at once when --jobs does not say: the CPUs shared out, two a
// run, an odd one left over taking a run of its own.
int defaultJobs(int cpus);

// OpenCV's threads for each of `jobs` runs at once, so that together they
// do not ask for more CPUs than there are: the CPUs shared out evenly.
int threadsPerRun(int cpus, int jobs);

} // namespace batch
