#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/frame_source.h"
#include "pipeline/stage_registry.h"

namespace app {

// Opens the frames that --input names.
using SourceOpener = std::function<std::unique_ptr<io::FrameSource>(const std::string& input)>;

// The whole orvane command: returns the process's exit status. The stages
// come from `registry`, which tests replace, and the frames from `open`,
// which the benchmark replaces with frames decoded beforehand.
int runApplication(int argc, const char* const argv[],
                   const pipeline::StageRegistry& registry = pipeline::stage_registry,
                   const SourceOpener& open = io::openFrameSource);

} // namespace app
