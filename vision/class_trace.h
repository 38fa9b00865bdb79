#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "vision/tag.h"
#include "vision/trace_file.h"

namespace pipeline {
class StageSettings;
}

namespace vision {

// "Keyframe,Tag,Class,Distance,Limit,Accepted"
extern const char* const class_trace_header;

// How a classifying stage placed its keyframes, written when its settings
// hold the optional key "trace_file" (and nothing at all otherwise): one
// row per comparison of a keyframe with a tag of the list, and one per
// class founded.
//
// A comparison row gives the keyframe, the keyframe of the tag it was
// compared with and that tag's class, the distance (empty when there was
// nothing to measure, as for a picture without features), the largest
// distance that joins, and 1 or 0. A founding row leaves Tag, Distance and
// Accepted empty: the keyframe founded Class, which later keyframes meet
// with the limit given.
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
