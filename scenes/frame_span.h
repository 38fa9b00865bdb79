#pragma once

#include <string>

#include "base/frame_range.h"
#include "scenes/input_frames.h"
#include "scenes/scene_plan.h"

namespace scenes {

// The frames of `input`, counted as `frames`, that `range` picks, as orvane
// picks them (base/frame_range.h); all of them for no range. Throws
// std::runtime_error, in orvane's words, for a range that picks none, a
// start past the last frame, and a time among frames that have none.
FrameSpan spanOfRange(const base::FrameRange& range, const InputFrames& frames, const std::string& input);

} // namespace scenes
