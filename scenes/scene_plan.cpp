/*
 * Cuts a span of frames into scenes at the keyframes of a result, and picks evenly spaced frames
 * from a scene. Keyframes are checked against the span before any cutting, and they must rise,
 * since each scene's end is taken from the next keyframe.
 */
#include "scenes/scene_plan.h"

#include <stdexcept>

namespace scenes {

std::vector<Scene> planScenes(const std::vector<formats::KeyframeClass>& keyframes, const FrameSpan& span)
{
    if (span.whole) {
        formats::checkKeyframesWithin(keyframes, span.last);
        if (span.last == 0)
            throw std::runtime_error("the input holds no frames");
    }
    for (const auto& entry : keyframes)
        if (!span.whole && (entry.keyframe < span.first || entry.keyframe > span.last))
            throw std::runtime_error("keyframe " + std::to_string(entry.keyframe) + " lies outside frames " +
                                     std::to_string(span.first) + " to " + std::to_string(span.last) +
                                     " of --start and --end: the result was not made from that range");
    std::vector<Scene> scenes;
    // Without keyframes this lies one past the span, so scene 0 takes all of it. For frames 1-100
    // and keyframes 11 and 51, the scenes are 0: 1-10, 1: 11-50, 2: 51-100.
    const std::size_t first_keyframe = keyframes.empty() ? span.last + 1 : keyframes.front().keyframe;
    if (first_keyframe > span.first)
        scenes.push_back(Scene{0, std::nullopt, span.first, first_keyframe - 1});
    for (std::size_t k = 0; k < keyframes.size(); ++k) {
        const std::size_t last = k + 1 < keyframes.size() ? keyframes[k + 1].keyframe - 1 : span.last;
        scenes.push_back(Scene{k + 1, keyframes[k].class_id, keyframes[k].keyframe, last});
    }
    return scenes;
}

std::vector<Scene> planScenes(const std::vector<formats::KeyframeClass>& keyframes, std::size_t frame_count)
{
    return planScenes(keyframes, FrameSpan{1, frame_count, true});
}

// Four frames of scene 11-20 are 11, 14, 17 and 20. A count of 1 is handled apart because the
// general formula divides by count - 1.
std::vector<std::size_t> spreadFrames(const Scene& scene, std::size_t count)
{
    const std::size_t length = scene.frames();
    std::vector<std::size_t> picked;
    if (count == 0)
        return picked;
    if (count == 1) // (L - 1) / 2 rounded as below
        return {scene.first + length / 2};
    if (count >= length) {
        for (std::size_t frame = scene.first; frame <= scene.last; ++frame)
            picked.push_back(frame);
        return picked;
    }
    // Rounded to the nearest frame: i (L - 1) / (K - 1) in whole numbers.
    for (std::size_t i = 0; i < count; ++i)
        picked.push_back(scene.first + (2 * i * (length - 1) + (count - 1)) / (2 * (count - 1)));
    return picked;
}

} // namespace scenes
