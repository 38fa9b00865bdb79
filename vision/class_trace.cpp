/*
 * Copies what a stage decided about a keyframe into a row and hands its text to the trace file.
 * Without one, `file` is null and both methods return before building anything.
 */
#include "vision/class_trace.h"

namespace vision {

ClassTrace::ClassTrace(const pipeline::StageSettings& config, const std::string& stage)
    : file(optionalTraceFile(config, stage, class_trace_header))
{
}

void ClassTrace::compared(std::uint64_t keyframe, const Tag& tag,
                          boost::optional<double> distance, double limit, bool accepted)
{
    if (!file)
        return;
    formats::ClassTraceRow row;
    row.keyframe = keyframe;
    row.tag = tag.keyframe;
    row.class_id = tag.class_id;
    row.distance = distance;
    row.limit = limit;
    row.accepted = accepted;
    file->addRow(formats::classTraceRowText(row));
}

void ClassTrace::founded(const Tag& tag, double limit)
{
    if (!file)
        return;
    // Nothing was compared here, so tag, distance and accepted keep the defaults of ClassTraceRow.
    formats::ClassTraceRow row;
    row.keyframe = tag.keyframe;
    row.class_id = tag.class_id;
    row.limit = limit;
    file->addRow(formats::classTraceRowText(row));
}

} // namespace vision
