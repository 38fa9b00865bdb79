#pragma once

#include "batch/batch_options.h"
#include "pipeline/stage_registry.h"

namespace batch {

// Does what the options ask: a local batch, one input of it (--task), a
// Slurm submission or the status of a batch. Returns the exit status;
// prints every line it has to say. The batch checks its pipeline with the
// stages of `registry`, those the orvane it runs knows.
int runBatch(const BatchOptions& options, const pipeline::StageRegistry& registry);

} // namespace batch
