// orvane-batch: runs orvane on many inputs, here or as a Slurm job array,
// each in a folder of its own, and resumes where an earlier batch stopped.
#include "base/messages.h"
#include "batch/batch_command.h"
#include "batch/batch_steps.h"
#include "batch/batch_usage.h"
#include "command_line/program_usage.h"
#include "vision/builtin_stages.h"

int main(int argc, char* argv[])
{
    const auto& usage = batch::batchUsage();
    batch::BatchOptions options;
    const auto answer =
        command_line::answerUsage(usage, argc, argv, base::printMessage, base::exit_usage,
                         [&](const command_line::CommandLineWords& words) { options = batch::batchOptions(words); });
    if (!answer.words)
        return answer.status;
    return batch::runBatch(options, vision::builtinStages());
}
