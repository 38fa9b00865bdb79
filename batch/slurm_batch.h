#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "pipeline/stage_registry.h"

namespace batch {

// Slurm's array ranges for the task indices, ascending: "0-2,5,7-8".
std::string arrayRanges(const std::vector<std::size_t>& indices);

// The sbatch command that submits the array of `tasks` running `script`.
std::vector<std::string> sbatchCommand(const SlurmRequest& request, const std::vector<std::size_t>& tasks,
                                       const std::string& script, const std::string& log_folder,
                                       const std::string& working_folder, int cpus_per_task);

// Submits one array task for each input that did not complete earlier, each
// running `orvane-batch --task K` with the same files, then waits for the
// array to end unless asked not to. A stop request cancels the array, whose
// running tasks then stop in order.
int submitToSlurm(const BatchOptions& options, const pipeline::StageRegistry& registry);

} // namespace batch
