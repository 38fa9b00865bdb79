#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace formats {

// One scene of a scene list: its number (0 for the frames before the first
// keyframe), its class (none for scene 0), its frames (the first being 1)
// and, when the input has frame times, where it starts and ends in seconds.
struct SceneListRow {
    std::uint64_t scene = 0;
    boost::optional<std::uint64_t> class_id;
    std::uint64_t first = 0, last = 0, frames = 0;
    boost::optional<double> start, end; // both or neither
    // The scene's image files, when the list names them (JSON only).
    boost::optional<std::vector<std::string>> images;
};

enum class SceneListFormat { csv, json };

// "Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,Start Seconds,End Seconds"
extern const char* const scene_list_header;

// `seconds` as HH:MM:SS.mmm, to the nearest millisecond; the hours go past
// 99 when they must.
std::string timecode(double seconds);

// The list, every line ending in a newline: a CSV file with the header
// above, or a JSON array of one object per scene. The times are given to
// the millisecond, as a time code and in seconds, and are empty (null in
// JSON) for a row without them.
std::string sceneListText(const std::vector<SceneListRow>& rows, SceneListFormat format);

// Reads either form back, telling them apart by the first character (a
// JSON list begins with "["). Throws std::runtime_error naming the file, and
// the line for a malformed CSV row or the scene for a malformed object.
std::vector<SceneListRow> readSceneList(const std::string& path);

} // namespace formats
