/*
 * Describes the command line of orvane-batch and turns its parsed words into BatchOptions.
 * batchOptions has two paths: --status needs only the output folder and returns early, while a
 * batch to run must pass the checks on required and conflicting options before its values are
 * read. The small helpers throw CommandLineProblem, so the caller gets either complete options or
 * an exception. The option names in the table and those looked up below must stay the same
 * strings.
 */
#include "batch/batch_usage.h"

#include "command_line/option_values.h"

namespace batch {

const command_line::ProgramUsage& batchUsage()
{
    // Built once, on the first call, so the reference handed out stays valid for later calls.
    static const command_line::ProgramUsage usage{
        "orvane-batch",
        "Usage: orvane-batch --pipeline <pipeline.xml> --settings <settings.json> --output <folder> "
        "[--jobs <count>] <input>... | --list <file>",
        "Runs orvane on many inputs, each in a folder of its own, here or as a Slurm job array; "
        "a rerun runs only what did not complete.",
        {{"<input>...", "videos or folders of frames, one run each"}},
        {{"pipeline", 'p', "<pipeline.xml>", "the pipeline file every run uses"},
         {"settings", 's', "<settings.json>", "the settings file every run uses"},
         {"set", 0, "<STAGE.KEY=VALUE>", "set a key of the settings for every run, as orvane --set does (repeatable)",
          false, true},
         {"output", 'o', "<folder>", "where each input gets its folder, and summary.csv", true},
         {"list", 'l', "<file>", "a file naming one input a line, run before any <input>"},
         {"jobs", 'j', "<count>", "inputs run at once here (default: one per CPU, each run given its share of them)"},
         {"orvane", 0, "<program>", "the orvane to run (default: beside orvane-batch, else on PATH)"},
         {"status", 0, "", "print the summary of the batch in --output, running or done, and exit"},
         {"slurm", 0, "", "submit one Slurm job array, one task an input, with sbatch"},
         {"partition", 0, "<name>", "with --slurm: the partition to run in"},
         {"time", 0, "<limit>", "with --slurm: each task's time limit, as sbatch --time takes it"},
         {"max-running", 0, "<count>", "with --slurm: at most this many tasks at once"},
         {"no-wait", 0, "", "with --slurm: return once submitted instead of waiting for the end"},
         {"task", 0, "<index>", "run only the input at this place, from 0 (what each array task does)"}},
        {"A rerun with the same pipeline, settings, --set and inputs skips every input that completed",
         "and runs the rest. Each run's result, run.log and status stay in <folder>/<input name>/."},
        true};
    return usage;
}

namespace {

// An option that was not given reads as "", which is how batchOptions tells below that there is no
// list file.
std::string text(const command_line::CommandLineWords& words, const std::string& name)
{
    return words.options.count(name) ? words.options[name].as<std::string>() : "";
}

// Works one way only: --time without --slurm is refused, --slurm without --time is not.
void refuseWithout(const command_line::CommandLineWords& words, const std::string& option,
                   const std::string& needed)
{
    if (words.options.count(option) && !words.options.count(needed))
        throw command_line::CommandLineProblem("option --" + option + " goes with --" + needed);
}

void refuseBoth(const command_line::CommandLineWords& words, const std::string& one, const std::string& other)
{
    if (words.options.count(one) && words.options.count(other))
        throw command_line::CommandLineProblem("options --" + one + " and --" + other + " exclude each other");
}

} // namespace

BatchOptions batchOptions(const command_line::CommandLineWords& words)
{
    BatchOptions options;
    // Read ahead of the --status branch, which needs the folder to find the batch it reports on.
    options.output_folder = text(words, "output");
    options.status = words.options.count("status") > 0;
    if (options.status) {
        for (const char* other : {"pipeline", "settings", "set", "list", "jobs", "orvane", "slurm", "task"})
            refuseBoth(words, "status", other);
        if (!words.arguments.empty())
            throw command_line::CommandLineProblem("option --status takes no <input>");
        // Leaves before the checks for --pipeline and --settings, which a status request does
        // without; the remaining fields keep their defaults.
        return options;
    }
    for (const char* needed : {"pipeline", "settings"})
        if (!words.options.count(needed))
            throw command_line::CommandLineProblem(std::string("missing option --") + needed);
    for (const char* slurm_only : {"partition", "time", "max-running", "no-wait"})
        refuseWithout(words, slurm_only, "slurm");
    // --jobs counts runs at once on this machine, so it means nothing to a job array;
    // --max-running is the limit there.
    refuseBoth(words, "slurm", "jobs");
    // --slurm hands out the whole batch, while --task is what one of its array tasks runs by
    // itself.
    refuseBoth(words, "slurm", "task");
    options.pipeline_file = text(words, "pipeline");
    options.settings_file = text(words, "settings");
    options.settings_overrides = command_line::repeatedOptionTexts(words, "set");
    options.list_file = text(words, "list");
    options.inputs = words.arguments;
    options.orvane_program = text(words, "orvane");
    // Without the option the field keeps its default, so "not given" stays distinct from a count.
    // The check also ensures there is a value to dereference.
    if (words.options.count("jobs"))
        options.jobs = static_cast<int>(*command_line::leastWholeOption(words, "jobs", 1));
    // The least value is 0, not 1 as for the counts, because 0 names the first input. Whether the
    // index lies within the batch cannot be told here, as the list has not been read yet.
    if (words.options.count("task"))
        options.task = *command_line::leastWholeOption(words, "task", 0);
    options.slurm.submit = words.options.count("slurm") > 0;
    options.slurm.partition = text(words, "partition");
    options.slurm.time = text(words, "time");
    if (words.options.count("max-running"))
        options.slurm.max_running = static_cast<int>(*command_line::leastWholeOption(words, "max-running", 1));
    // Stays true without --no-wait, also for a batch that does not use Slurm.
    options.slurm.wait = words.options.count("no-wait") == 0;
    // Either source is enough and both may be given together. Only the list's name is looked at,
    // so a list without any inputs passes this check.
    if (options.inputs.empty() && options.list_file.empty())
        throw command_line::CommandLineProblem("no input: name inputs or give --list <file>");
    return options;
}

} // namespace batch
