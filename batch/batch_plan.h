#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "batch/batch_options.h"
#include "pipeline/settings_override.h"
#include "pipeline/stage_registry.h"

namespace batch {

// Something the batch as a whole cannot start with: a file it cannot read,
// an output folder it cannot make, no orvane to run.
class BatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything found wrong with a batch before its first run, one problem a
// line, so that all of them can be mended at once.
class BatchProblems : public BatchError {
public:
    explicit BatchProblems(std::vector<std::string> lines);
    const std::vector<std::string>& lines() const { return problems; }

private:
    std::vector<std::string> problems;
};

struct BatchInput {
    std::string given;  // as the command line or the list named it
    std::string origin; // where: "line 3 of the list \"l.txt\"" or "on the command line"
    std::string path;   // absolute
    std::string name;   // of its folder in the output folder, unique in the batch
    std::string folder; // absolute
};

struct BatchPlan {
    std::string pipeline_file;  // absolute, as every path here
    std::string settings_file;
    std::vector<pipeline::SettingOverride> settings_overrides; // as the command line gave them
    std::string output_folder;
    std::string result_name;    // the result file the settings name, relative; empty: none
    std::string orvane_program;
    std::string batch_program;  // this program, for the Slurm tasks
    std::vector<BatchInput> inputs;
    std::string run_digest;     // of what every run shares: the files and the program
};

// Reads the list, the configuration files and the inputs; makes the output
// folder. Unless it plans one task of a batch, which was checked when it was
// started, it first checks what every run would need (batch_checks.h), the
// pipeline with the stages of `registry`, and
// throws BatchProblems naming all that is wrong. Throws BatchError.
BatchPlan makePlan(const BatchOptions& options, const pipeline::StageRegistry& registry);

struct ListedInput {
    std::string name;
    int line;
};

// One input a line, with the spaces and tabs around it taken away; blank
// lines and lines that start with "#" are skipped. Throws BatchError.
std::vector<ListedInput> readInputList(const std::string& file);

// What the output folder holds already, by name: for a folder that a run
// made, the input it records (absolute); for anything else that is no
// folder, "". A folder without a record is left out: nothing of an input
// is in it.
using TakenNames = std::map<std::string, std::string>;
TakenNames takenNames(const std::string& output_folder);

// The folder names of the inputs, in their order: each input's file or
// folder name, and when an earlier input, the batch's own files or another
// input's folder (`taken`) holds that name, the name with "-2", "-3", ...
// An input that has a folder already keeps it. So the same list always maps
// the same input to the same folder, and no input's folder is given to
// another.
std::vector<std::string> folderNames(const std::vector<std::string>& absolute_inputs,
                                     const TakenNames& taken = {});

// The input whose runs the folder holds, from the record the first of them
// left there; none when there is no record.
boost::optional<std::string> folderInput(const std::string& input_folder);

// Records that the folder holds the runs of the input; throws BatchError.
void recordFolderInput(const std::string& input_folder, const std::string& input_path);

// What a run of the input depends on besides the shared files: its path, and
// the size and time of change of the video or of each frame file.
std::string inputFingerprint(const BatchPlan& plan, const BatchInput& input);

// Where the batch keeps its own files inside the output folder.
std::string batchFilesFolder(const std::string& output_folder);
std::string inputListFile(const std::string& output_folder);
std::string fingerprintFile(const std::string& output_folder);
std::string summaryFile(const std::string& output_folder);

} // namespace batch
