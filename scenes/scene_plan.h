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

// The scenes of `frame_count` frames cut at the keyframes of a result file,
// in order; together they hold every frame once. There is no scene 0 when
// the first frame is a keyframe. Throws std::runtime_error for a keyframe
// past the end, and for an input without frames.
std::vector<Scene> planScenes(const std::vector<formats::KeyframeClass>& keyframes, std::size_t frame_count);

// `count` frames spread evenly over the scene, its first and last among
// them (one alone is the middle one), each once: a scene shorter than
// `count` gives each of its frames.
std::vector<std::size_t> spreadFrames(const Scene& scene, std::size_t count);

} // namespace scenes
