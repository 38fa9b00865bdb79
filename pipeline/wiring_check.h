#pragma once

#include <string>
#include <vector>

#include "pipeline/names.h"
#include "pipeline/nesting_depth.h"
#include "pipeline/pipeline.h"
#include "pipeline/stage_registry.h"

namespace pipeline {

// Checks of a pipeline that does not fail but cannot do what it was meant
// to: each returns the warning lines to print, empty when all is well.

// Element names of the pipeline file that name no stage: the pipeline
// ignores them, which hides a misspelt stage. Each line names the file, the
// line and, when one is close, the registered name that was probably meant.
std::vector<std::string> unknownStageWarnings(const std::string& pipeline_file,
                                              const std::vector<XmlElement>& elements,
                                              const StageRegistry& registry);

// A pipeline file none of whose elements names a stage, so that a run would
// do nothing at all: the problem, naming the file and the first names that
// name no stage, with their lines and the stages probably meant. Empty when
// the pipeline has a stage to run.
std::string noStageProblem(const std::string& pipeline_file, const std::vector<XmlElement>& elements,
                           const StageRegistry& registry);

// Slots that a stage reads but that no stage writes and the run loop does
// not fill (it fills `frame_slot`). Such a stage never gets its input.
std::vector<std::string> unwrittenSlotWarnings(const Pipeline& pipeline,
                                               const std::string& frame_slot);

// After a run: the stages that did not complete on any frame, each with the
// input slot it found empty, or why else it never ran.
std::vector<std::string> idleStageWarnings(const Pipeline& pipeline);

} // namespace pipeline
