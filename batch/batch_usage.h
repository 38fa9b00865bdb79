#pragma once

// The command line of orvane-batch. Its own header, as program_usage.h
// needs the version that only the programs themselves are built with.

#include "batch/batch_options.h"
#include "command_line/program_usage.h"

namespace batch {

const command_line::ProgramUsage& batchUsage();

// Throws command_line::CommandLineProblem for values or combinations that cannot run.
BatchOptions batchOptions(const command_line::CommandLineWords& words);

} // namespace batch
