#pragma once

#include <string>
#include <vector>

#include "batch/batch_plan.h"

namespace batch {

// What a batch checks once, before its first run, rather than have every
// run fail the same way one after another: that orvane can build the
// pipeline from the two files as a run in an input's folder would (the
// first problem there, in orvane's words, its stages those of `registry`), that each input exists, and that
// each is named once. One line a problem; none when all is well.
std::vector<std::string> batchProblems(const BatchPlan& plan, const pipeline::StageRegistry& registry);

} // namespace batch
