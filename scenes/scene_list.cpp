/*
 * Turns planned scenes into the rows of a scene list and adds times where the input has them. The
 * text itself is made by the formats code.
 */
#include "scenes/scene_list.h"

namespace scenes {

namespace {

formats::SceneListRow row(const Scene& scene, const InputFrames& frames)
{
    formats::SceneListRow r;
    r.scene = scene.number;
    if (scene.class_id)
        r.class_id = *scene.class_id;
    r.first = scene.first;
    r.last = scene.last;
    r.frames = scene.frames();
    if (frames.starts.size() == frames.count && frames.count > 0) {
        // Frame numbers count from 1 and starts from 0, so starts[last] is the frame after the
        // scene. For scene 11-50, the start is starts[10] and the end starts[50].
        r.start = frames.starts[scene.first - 1];
        // A scene ends where the next begins; the last where the input ends.
        r.end = scene.last < frames.count ? frames.starts[scene.last] : frames.end;
    }
    return r;
}

} // namespace

std::vector<formats::SceneListRow> sceneListRows(const std::vector<Scene>& scenes, const InputFrames& frames)
{
    std::vector<formats::SceneListRow> rows;
    for (const auto& scene : scenes)
        rows.push_back(row(scene, frames));
    return rows;
}

std::string sceneList(const std::vector<Scene>& scenes, const InputFrames& frames, ListFormat format,
                      const std::map<std::size_t, std::vector<std::string>>* images)
{
    auto rows = sceneListRows(scenes, frames);
    // at() throws for a scene without an entry, so the map must hold one for each, as sceneImages
    // gives.
    if (images)
        for (auto& row : rows)
            row.images = images->at(row.scene);
    return formats::sceneListText(rows, format);
}

} // namespace scenes
