#pragma once

// What the tests of orvane-batch share: running it, reading its summary,
// and what a plain orvane run of an input leaves.

#include <functional>
#include <string>
#include <vector>

#include "run_orvane.h"

namespace e2e {

RunResult runBatch(const std::vector<std::string>& arguments, RunOptions options = {});

// The pipeline and settings of the feature-class example, as batch options.
std::vector<std::string> exampleFiles();

// summary.csv of a batch, each row as its fields (formats/batch_summary.h reads it).
std::vector<std::vector<std::string>> summaryRows(const std::string& output_folder);

// The rows without the time each run took and the folder, "Input,Status,...,Classes".
std::vector<std::string> summaryWithoutSeconds(const std::string& output_folder);

// The example's result for the input from a plain orvane run; "" when it left none.
std::string plainResult(const std::string& input);

// Waits until `ready` holds, up to `seconds`; whether it did.
bool waitFor(const std::function<bool()>& ready, int seconds);

// The orvane process running in `folder`, or 0.
int orvaneRunningIn(const std::string& folder);

std::string statusField(const std::string& input_folder, const std::string& field);

// When a file was last changed, in nanoseconds; -1 when it is not there.
long long modifiedNs(const std::string& file);

} // namespace e2e
