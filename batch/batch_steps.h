#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/summary.h"

namespace batch {

// A batch about to run: its plan, recorded in its output folder, and the
// inputs that did not complete earlier.
struct PreparedBatch {
    BatchPlan plan;
    std::vector<std::string> fingerprints;
    std::vector<std::size_t> to_run;
};

PreparedBatch prepareBatch(const BatchOptions& options, const pipeline::StageRegistry& registry);

// The summary's rows as the folders show the batch now.
std::vector<SummaryRow> currentRows(const PreparedBatch& batch);

// Rewrites summary.csv as the folders show the batch now.
void updateSummary(const PreparedBatch& batch);

// Writes the summary, says how the batch ended and gives the status to
// exit with (128 + the signal when one stopped the batch).
int concludeBatch(const PreparedBatch& batch, int stop_signal);

} // namespace batch
