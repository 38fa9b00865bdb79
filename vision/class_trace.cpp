#include "vision/class_trace.h"

namespace vision {

const char* const class_trace_header = "Keyframe,Tag,Class,Distance,Limit,Accepted";

ClassTrace::ClassTrace(const pipeline::StageSettings& config, const std::string& stage)
    : file(optionalTraceFile(config, stage, class_trace_header))
{
}

void ClassTrace::compared(std::uint64_t keyframe, const Tag& tag,
                          boost::optional<double> distance, double limit, bool accepted)
{
    if (!file)
        return;
    file->addRow(std::to_string(keyframe) + "," + std::to_string(tag.keyframe) + "," +
                 std::to_string(tag.class_id) + "," + (distance ? traceNumber(*distance) : "") +
                 "," + traceNumber(limit) + (accepted ? ",1" : ",0"));
}

void ClassTrace::founded(const Tag& tag, double limit)
{
    if (!file)
        return;
    file->addRow(std::to_string(tag.keyframe) + ",," + std::to_string(tag.class_id) + ",," +
                 traceNumber(limit) + ",");
}

} // namespace vision
