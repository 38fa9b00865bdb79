#include "scenes/scene_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scenes {

const char* const scene_list_header =
    "Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,Start Seconds,End Seconds";

namespace {

long long milliseconds(double seconds)
{
    return std::llround(seconds * 1000.0);
}

// The seconds with the same rounding as the time code, so that both columns
// name the same millisecond.
std::string secondsText(double seconds)
{
    const long long ms = milliseconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ms < 0 ? "-" : "", std::llabs(ms) / 1000,
                  std::llabs(ms) % 1000);
    return text;
}

struct SceneRow {
    std::string scene, class_id, first, last, frames;
    bool timed = false;
    double start = 0, end = 0;
};

SceneRow row(const Scene& scene, const InputFrames& frames)
{
    SceneRow r;
    r.scene = std::to_string(scene.number);
    r.class_id = scene.class_id ? std::to_string(*scene.class_id) : "";
    r.first = std::to_string(scene.first);
    r.last = std::to_string(scene.last);
    r.frames = std::to_string(scene.frames());
    if (frames.starts.size() == frames.count && frames.count > 0) {
        r.timed = true;
        r.start = frames.starts[scene.first - 1];
        // A scene ends where the next begins; the last where the input ends.
        r.end = scene.last < frames.count ? frames.starts[scene.last] : frames.end;
    }
    return r;
}

} // namespace

std::string timecode(double seconds)
{
    const long long ms = std::max(0LL, milliseconds(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

std::string sceneList(const std::vector<Scene>& scenes, const InputFrames& frames, ListFormat format)
{
    std::string text;
    if (format == ListFormat::csv) {
        text = std::string(scene_list_header) + "\n";
        for (const auto& scene : scenes) {
            const SceneRow r = row(scene, frames);
            text += r.scene + "," + r.class_id + "," + r.first + "," + r.last + "," + r.frames + ",";
            if (r.timed)
                text += timecode(r.start) + "," + timecode(r.end) + "," + secondsText(r.start) + "," +
                        secondsText(r.end);
            else
                text += ",,,";
            text += "\n";
        }
        return text;
    }
    text = "[\n";
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        const SceneRow r = row(scenes[k], frames);
        const auto quoted = [&](const std::string& value) {
            return r.timed ? "\"" + value + "\"" : std::string("null");
        };
        text += "  {\"scene\": " + r.scene + ", \"class\": " + (r.class_id.empty() ? "null" : r.class_id) +
                ", \"first_frame\": " + r.first + ", \"last_frame\": " + r.last +
                ", \"frames\": " + r.frames + ", \"start_time\": " + quoted(timecode(r.start)) +
                ", \"end_time\": " + quoted(timecode(r.end)) +
                ", \"start_seconds\": " + (r.timed ? secondsText(r.start) : "null") +
                ", \"end_seconds\": " + (r.timed ? secondsText(r.end) : "null") + "}" +
                (k + 1 < scenes.size() ? "," : "") + "\n";
    }
    return text + "]\n";
}

} // namespace scenes
