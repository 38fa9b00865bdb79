/*
 * Takes a batch from its options to its exit status. prepareBatch makes the plan, fingerprints the
 * inputs and picks those still to run; currentRows, updateSummary and concludeBatch take what it
 * returns and build their rows anew on each call. They pair inputs and fingerprints by position,
 * so both must keep the plan's order, and to_run holds indices into that same order.
 */
#include "batch/batch_steps.h"

#include <map>

#include <boost/filesystem/path.hpp>

#include "base/counted.h"
#include "base/messages.h"
#include "batch/input_run.h"

namespace batch {

PreparedBatch prepareBatch(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    PreparedBatch batch{makePlan(options, registry), {}, {}};
    for (std::size_t k = 0; k < batch.plan.inputs.size(); ++k) {
        batch.fingerprints.push_back(inputFingerprint(batch.plan, batch.plan.inputs[k]));
        if (!completedEarlier(batch.plan, batch.plan.inputs[k], batch.fingerprints.back()))
            batch.to_run.push_back(k);
    }
    recordBatch(batch.plan, batch.fingerprints);
    for (const auto& input : batch.plan.inputs) {
        // With inputs a/cam and b/cam, the second may be named cam-2. The message comes when
        // folder cam records a/cam and cam-2 does not record b/cam yet; InputRun::start writes
        // that record, so a rerun stays silent.
        const std::string base = boost::filesystem::path(input.path).filename().string();
        const auto holder = folderInput((boost::filesystem::path(batch.plan.output_folder) / base).string());
        // Said once, when the input's folder is new.
        if (input.name != base && holder && *holder != input.path && folderInput(input.folder) != input.path)
            base::printMessage("Folder " + base + " holds the runs of " + *holder + "; " + input.given +
                                   " runs in " + input.name);
    }
    // to_run holds an index at most once per input, so this unsigned difference cannot wrap.
    const std::size_t done = batch.plan.inputs.size() - batch.to_run.size();
    if (done > 0)
        base::printMessage(std::to_string(done) + " of " + std::to_string(batch.plan.inputs.size()) +
                           " inputs completed earlier and are skipped");
    return batch;
}

std::vector<SummaryRow> currentRows(const PreparedBatch& batch)
{
    std::vector<SummaryRow> rows;
    for (std::size_t k = 0; k < batch.plan.inputs.size(); ++k)
        rows.push_back(summaryRow(batch.plan.inputs[k].given, batch.plan.output_folder,
                                  batch.plan.inputs[k].name, batch.plan.result_name,
                                  batch.fingerprints[k]));
    return rows;
}

void updateSummary(const PreparedBatch& batch)
{
    writeSummary(batch.plan.output_folder, currentRows(batch));
}

int concludeBatch(const PreparedBatch& batch, int stop_signal)
{
    const auto rows = currentRows(batch);
    std::map<std::string, std::size_t> counts;
    for (const auto& row : rows)
        ++counts[row.status];
    writeSummary(batch.plan.output_folder, rows);
    std::string tally;
    for (const auto& [status, count] : counts)
        tally += (tally.empty() ? "" : ", ") + std::to_string(count) + " " + status;
    base::printMessage("Batch of " + base::counted(rows.size(), "input", "inputs") + ": " + tally +
                       "; summary in " + summaryFile(batch.plan.output_folder));
    // The stop signal decides the status even when every input completed.
    if (stop_signal)
        return base::exitStatusOfSignal(stop_signal);
    // Looking up "completed" adds a zero entry when no input has that status, which is why the
    // tally is built before this.
    return counts["completed"] == rows.size() ? base::exit_ok : base::exit_incomplete;
}

} // namespace batch
