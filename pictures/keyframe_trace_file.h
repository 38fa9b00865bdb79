#pragma once

#include "formats/keyframe_trace.h"

namespace pictures {

// The rows the plot draws, as formats/keyframe_trace.h reads them.
using TraceRow = formats::KeyframeTraceRow;
using formats::readKeyframeTrace;

} // namespace pictures
