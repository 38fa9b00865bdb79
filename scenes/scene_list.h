#pragma once

#include <string>
#include <vector>

#include "scenes/input_frames.h"
#include "scenes/scene_plan.h"

namespace scenes {

// `seconds` as HH:MM:SS.mmm, to the nearest millisecond; the hours go past
// 99 when they must.
std::string timecode(double seconds);

enum class ListFormat { csv, json };

// The scene list, every line ending in a newline: a CSV file with the
// header below, or a JSON array of one object per scene. The times are
// empty (null in JSON) when the input has none.
std::string sceneList(const std::vector<Scene>& scenes, const InputFrames& frames, ListFormat format);

extern const char* const scene_list_header;

} // namespace scenes
