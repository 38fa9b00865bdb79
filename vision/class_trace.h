#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "formats/class_trace.h"
#include "vision/tag.h"
#include "vision/trace_file.h"

namespace pipeline {
class StageSettings;
}

namespace vision {

using formats::class_trace_header;

// How a classifying stage placed its keyframes, written when its settings
// hold the optional key "trace_file" (and nothing at all otherwise): one
// row per comparison of a keyframe with a tag of the list, and one per
// class founded (formats/class_trace.h).
class ClassTrace {
public:
    // Throws pipeline::UnusableSettingError as TraceFile does.
    ClassTrace(const pipeline::StageSettings& config, const std::string& stage);

    void compared(std::uint64_t keyframe, const Tag& tag, boost::optional<double> distance,
                  double limit, bool accepted);
    void founded(const Tag& tag, double limit);

private:
    std::unique_ptr<TraceFile> file; // none unless asked for
};

} // namespace vision
