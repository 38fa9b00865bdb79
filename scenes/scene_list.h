#pragma once

#include <string>
#include <vector>

#include "formats/scene_list.h"
#include "scenes/input_frames.h"
#include "scenes/scene_plan.h"

namespace scenes {

using formats::scene_list_header;
using formats::timecode;
using ListFormat = formats::SceneListFormat;

// The scene list of the scenes (formats/scene_list.h); the times are empty
// (null in JSON) when the input has none.
std::string sceneList(const std::vector<Scene>& scenes, const InputFrames& frames, ListFormat format);

} // namespace scenes
