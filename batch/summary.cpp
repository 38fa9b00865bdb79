/*
 * Keeps the batch's own records in the output folder and derives the summary table from them and
 * from the input folders. Two files describe a batch, the list of inputs as given and the runs
 * file with folder names and fingerprints, and line k of the one belongs to line k of the other
 * after the runs file's heading. recordBatch writes both, and readRecordedBatch joins them again
 * for summaryRows. A row's status is worked out afresh from the lock, the status file, the result
 * and the log.
 */
#include "batch/summary.h"

#include <fstream>

#include <boost/filesystem.hpp>

#include "base/file_replacement.h"
#include "batch/digest.h"
#include "batch/input_run.h"

namespace batch {

namespace fs = boost::filesystem;

namespace {

std::string runsFile(const std::string& output_folder)
{
    return (fs::path(batchFilesFolder(output_folder)) / "runs").string();
}

void replaceOrThrow(const std::string& file, const std::string& content)
{
    std::ifstream old(file, std::ios::binary);
    // Testing the stream as well as the text means that a missing file is still created when the
    // content is empty.
    if (old && std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) == content)
        return;
    const std::string reason = base::replaceFileContent(file, content);
    if (!reason.empty())
        throw BatchError("cannot write \"" + file + "\": " + reason);
}

} // namespace

SummaryRow summaryRow(const std::string& given, const std::string& output_folder,
                      const std::string& name, const std::string& result_name,
                      const std::string& fingerprint)
{
    const fs::path folder = fs::path(output_folder) / name;
    // Stands when no run is going on, no record matches the fingerprint and there is no log.
    SummaryRow row{given, "not started", "", "", "", "", "", name};
    const auto record = lastRecord(folder.string());
    const bool current = record && record->fingerprint == fingerprint;
    boost::system::error_code ec;
    // The order of the tests matters. A run going on comes before any record, which could only be
    // of an earlier run. A record with another fingerprint is passed over, and a log then makes
    // the input "unfinished".
    if (runGoingOn(output_folder, name)) {
        row.status = "running";
    } else if (current) {
        row = {given,           record->status,  std::to_string(record->exit_code), record->frames,
               record->keyframes, record->classes, record->seconds,                 name};
        // A rerun runs it again: the result it recorded is no longer there.
        const fs::path result = folder / result_name;
        // Only a completed run with a recorded digest is checked against the disk. On a mismatch
        // the figures stay as recorded and the status alone changes, to tell an altered result
        // from one that is gone.
        if (record->status == "completed" && !record->result_digest.empty() &&
            fileDigest(result.string()) != record->result_digest)
            row.status = fs::exists(result, ec) ? "result changed" : "result missing";
    } else if (fs::exists(folder / "run.log", ec)) {
        row.status = "unfinished";
    }
    return row;
}

SummaryRow runningRow(const BatchInput& input)
{
    return {input.given, "running", "", "", "", "", "", input.name};
}

// Takes the record as it stands, whereas summaryRow also compares the result file with the
// recorded digest.
SummaryRow recordRow(const BatchInput& input, const RunRecord& record)
{
    return {input.given,      record.status,  std::to_string(record.exit_code), record.frames,
            record.keyframes, record.classes, record.seconds,                   input.name};
}

// Needs one fingerprint for each input, in the plan's order. The runs file opens with the result
// name, and each further line is a fingerprint, a tab and a folder name, such as "ab12", tab,
// "clip".
void recordBatch(const BatchPlan& plan, const std::vector<std::string>& fingerprints)
{
    std::string list, runs = "result " + plan.result_name + "\n";
    for (std::size_t k = 0; k < plan.inputs.size(); ++k) {
        list += plan.inputs[k].given + "\n";
        runs += fingerprints[k] + "\t" + plan.inputs[k].name + "\n";
    }
    replaceOrThrow(inputListFile(plan.output_folder), list);
    replaceOrThrow(runsFile(plan.output_folder), runs);
}

// Compares the list byte for byte, so the same inputs in another order are another batch. Of the
// runs file it asks only that it can be opened; the fingerprints are not compared.
bool recordedFor(const BatchPlan& plan)
{
    std::ifstream list(inputListFile(plan.output_folder), std::ios::binary);
    std::ifstream runs(runsFile(plan.output_folder));
    std::string given;
    for (const auto& input : plan.inputs)
        given += input.given + "\n";
    return list && runs &&
           std::string(std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()) == given;
}

RecordedBatch readRecordedBatch(const std::string& output_folder)
{
    RecordedBatch batch;
    std::ifstream runs(runsFile(output_folder));
    std::string line;
    if (!runs || !std::getline(runs, line) || line.rfind("result ", 0) != 0)
        throw BatchError("\"" + output_folder + "\" holds no batch of orvane-batch");
    // Skips the 7 characters of "result ", whose presence was just checked.
    batch.result_name = line.substr(7);
    for (; std::getline(runs, line);) {
        // Splits at the first tab, so a further tab would stay part of the folder name.
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            throw BatchError("\"" + runsFile(output_folder) + "\" is damaged");
        batch.fingerprints.push_back(line.substr(0, tab));
        batch.names.push_back(line.substr(tab + 1));
    }
    std::ifstream list(inputListFile(output_folder));
    for (; std::getline(list, line);)
        batch.given.push_back(line);
    // The files are matched by line number alone, so unequal lengths would pair inputs with the
    // wrong folders. The check also lets summaryRows index all three lists by the same k.
    if (batch.given.size() != batch.names.size())
        throw BatchError("\"" + inputListFile(output_folder) + "\" does not match \"" +
                         runsFile(output_folder) + "\"");
    return batch;
}

std::vector<SummaryRow> summaryRows(const std::string& output_folder, const RecordedBatch& batch)
{
    std::vector<SummaryRow> rows;
    for (std::size_t k = 0; k < batch.given.size(); ++k)
        rows.push_back(summaryRow(batch.given[k], output_folder, batch.names[k], batch.result_name,
                                  batch.fingerprints[k]));
    return rows;
}

void writeSummary(const std::string& output_folder, const std::vector<SummaryRow>& rows)
{
    // An unchanged summary is not rewritten, since replaceOrThrow compares the text first.
    replaceOrThrow(summaryFile(output_folder), summaryCsv(rows));
}

} // namespace batch
