#pragma once

#include "pipeline/stage_registry.h"

namespace vision {

// Every stage of this folder under the name the pipeline and settings files
// give it. The program hands this table to the pipeline; the pipeline itself
// knows no stage by name.
const pipeline::StageRegistry& builtinStages();

} // namespace vision
