#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/frame_source.h"
#include "pipeline/stage_registry.h"

namespace app {

// Opens the frames that --input names, those of the range --start and --end
// give.
using SourceOpener =
    std::function<std::unique_ptr<io::FrameSource>(const std::string& input, const base::FrameRange& range)>;

// The whole orvane command: returns the process's exit status. The stages
// come from `registry`: the program's own (vision::builtinStages()), or a
// test's; the frames from `open`, which the benchmark replaces with frames
// decoded beforehand.
int runApplication(int argc, const char* const argv[], const pipeline::StageRegistry& registry,
                   const SourceOpener& open = [](const std::string& input, const base::FrameRange& range) {
                       return io::openFrameSource(input, range);
                   });

} // namespace app
