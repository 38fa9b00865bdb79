#pragma once

// The command line of orvane-batch. Its own header, as program_usage.h
// needs the version that only the programs themselves are built with.

#include "app/program_usage.h"
#include "batch/batch_options.h"

namespace batch {

const app::ProgramUsage& batchUsage();

// Throws app::CommandLineProblem for values or combinations that cannot run.
BatchOptions batchOptions(const app::CommandLineWords& words);

} // namespace batch
