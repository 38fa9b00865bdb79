// orvane-batch: runs orvane on many inputs, here or as a Slurm job array,
// each in a folder of its own, and resumes where an earlier batch stopped.
#include "app/program_usage.h"
#include "batch/batch_command.h"
#include "batch/batch_usage.h"
#include "batch/batch_steps.h"
#include "pipeline/messages.h"

int main(int argc, char* argv[])
{
    const auto& usage = batch::batchUsage();
    batch::BatchOptions options;
    try {
        const auto words = app::readCommandLine(usage, argc, argv);
        if (words.request == app::Request::help) {
            for (const auto& line : app::helpLines(usage))
                pipeline::printMessage(line);
            return batch::batch_ok;
        }
        if (words.request == app::Request::version) {
            pipeline::printMessage(app::versionLine(usage));
            return batch::batch_ok;
        }
        options = batch::batchOptions(words);
    } catch (const app::CommandLineProblem& problem) {
        pipeline::printMessage(usage.usage_line);
        pipeline::printMessage(problem.what());
        return batch::batch_usage;
    }
    return batch::runBatch(options);
}
