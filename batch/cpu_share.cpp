/*
 * Works out how many CPUs there are to use and divides them among runs, with no result below one.
 */
#include "batch/cpu_share.h"

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <string>

namespace batch {

int availableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    if (const char* given = std::getenv("SLURM_CPUS_PER_TASK")) {
        const int slurm = std::atoi(given);
        if (slurm > 0)
            cpus = std::min(cpus, slurm);
    }
    return std::max(1, cpus);
}

int defaultJobs(int cpus)
{
    return std::max(1, cpus / cpus_per_run);
}

int threadsPerRun(int cpus, int jobs)
{
    // 8 CPUs and 3 jobs give 2 threads each; 2 CPUs and 5 jobs still give 1.
    return std::max(1, cpus / std::max(1, jobs));
}

} // namespace batch
