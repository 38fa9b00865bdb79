#pragma once

#include "batch/batch_options.h"

namespace batch {

// Does what the options ask: a local batch, one input of it (--task), a
// Slurm submission or the status of a batch. Returns the exit status;
// prints every line it has to say.
int runBatch(const BatchOptions& options);

} // namespace batch
