#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "formats/scene_list.h"
#include "scenes/input_frames.h"
#include "scenes/scene_plan.h"

namespace scenes {

using formats::scene_list_header;
using formats::timecode;
using ListFormat = formats::SceneListFormat;

// The rows of the scene list of the scenes, their times empty when the
// input has none.
std::vector<formats::SceneListRow> sceneListRows(const std::vector<Scene>& scenes, const InputFrames& frames);

// The scene list of the scenes (formats/scene_list.h); the times are empty
// (null in JSON) when the input has none.
// With `images`, each scene lists its image files (JSON only).
std::string sceneList(const std::vector<Scene>& scenes, const InputFrames& frames, ListFormat format,
                      const std::map<std::size_t, std::vector<std::string>>* images = nullptr);

} // namespace scenes
