#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/result_csv.h"

namespace scenes {

// A run of frames from one keyframe up to the frame before the next; the
// frames before the first keyframe are scene 0, which has no class. Frame
// numbers count from 1, as in the result file.
struct Scene {
    std::size_t number = 0; // scene k starts at the k-th keyframe
    std::optional<std::uint64_t> class_id;
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t frames() const { return last - first + 1; }
};

// The frames a result was made from, numbered as the input's own: all of
// them, or the part of the input that orvane --start/--end ran.
struct FrameSpan {
    std::size_t first = 1;
    std::size_t last = 0;
    bool whole = true; // the input's every frame, not a range of it
};

// The scenes of the span's frames cut at the keyframes of a result file, in
// order; together they hold every frame of the span once, scene 0 starting
// at its first frame. There is no scene 0 when that frame is a keyframe.
// Throws std::runtime_error for a keyframe outside the span, and for a span
// without frames.
std::vector<Scene> planScenes(const std::vector<formats::KeyframeClass>& keyframes, const FrameSpan& span);

// The scenes of all `frame_count` frames of an input.
std::vector<Scene> planScenes(const std::vector<formats::KeyframeClass>& keyframes, std::size_t frame_count);

// `count` frames spread evenly over the scene, its first and last among
// them (one alone is the middle one), each once: a scene shorter than
// `count` gives each of its frames.
std::vector<std::size_t> spreadFrames(const Scene& scene, std::size_t count);

} // namespace scenes
