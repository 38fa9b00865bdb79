#pragma once

#include "pipeline/stage_registry.h"

namespace app {

// The whole orvane command: returns the process's exit status. The stages
// come from `registry`: the program's own (vision::builtinStages()), or a
// test's.
int runApplication(int argc, const char* const argv[], const pipeline::StageRegistry& registry);

} // namespace app
