#pragma once

#include <string>
#include <vector>

#include "batch/batch_plan.h"
#include "batch/run_record.h"

namespace batch {

struct SummaryRow {
    std::string input; // as given
    // A run's status (run_record.h); running; unfinished: begun, ended without
    // a record (killed, or lost with its machine); result missing or result
    // changed: completed, but its result file went or changed since; not started.
    std::string status;
    std::string exit_code, frames, keyframes, classes, seconds;
    std::string folder; // the input's folder in the output folder, by name
};

// What an input's folder shows now, for the fingerprint the batch runs it
// with (a record for another one is of no run of this batch).
SummaryRow summaryRow(const std::string& given, const std::string& output_folder,
                      const std::string& name, const std::string& result_name,
                      const std::string& fingerprint);

SummaryRow runningRow(const BatchInput& input);
SummaryRow recordRow(const BatchInput& input, const RunRecord& record);

std::string summaryCsv(const std::vector<SummaryRow>& rows);

// What the batch keeps so that --status, and Slurm's tasks, see the batch
// as it was started: the inputs as given, one a line, and for each its
// folder name, fingerprint and result file name. Files that hold that
// already are left alone.
void recordBatch(const BatchPlan& plan, const std::vector<std::string>& fingerprints);

// Whether the folder records a batch of the plan's inputs, as given.
bool recordedFor(const BatchPlan& plan);

struct RecordedBatch {
    std::vector<std::string> given, names, fingerprints;
    std::string result_name;
};

// Throws BatchError when the folder holds no batch.
RecordedBatch readRecordedBatch(const std::string& output_folder);

std::vector<SummaryRow> summaryRows(const std::string& output_folder, const RecordedBatch& batch);

// Writes summary.csv in the output folder; throws BatchError.
void writeSummary(const std::string& output_folder, const std::vector<SummaryRow>& rows);

} // namespace batch
