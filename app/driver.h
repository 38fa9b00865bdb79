#pragma once

#include "pipeline/stage_registry.h"

namespace app {

// The whole orvane command: returns the process's exit status. The stages
// come from `registry`, which tests replace.
int runApplication(int argc, const char* const argv[],
                   const pipeline::StageRegistry& registry = pipeline::stage_registry);

} // namespace app
