#pragma once

#include <string>
#include <vector>

#include "batch/batch_plan.h"
#include "batch/run_record.h"
#include "formats/batch_summary.h"

namespace batch {

// summary.csv's rows and text (formats/batch_summary.h).
using formats::SummaryRow;
using formats::summaryCsv;

// What an input's folder shows now, for the fingerprint the batch runs it
// with (a record for another one is of no run of this batch).
SummaryRow summaryRow(const std::string& given, const std::string& output_folder,
                      const std::string& name, const std::string& result_name,
                      const std::string& fingerprint);

SummaryRow runningRow(const BatchInput& input);
SummaryRow recordRow(const BatchInput& input, const RunRecord& record);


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
