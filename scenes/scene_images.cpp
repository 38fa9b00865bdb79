/*
 * Finds the images already written for an input and groups them by scene. Files in the folder are
 * filtered by name, each name is taken apart into a scene and a place within it, and the sorted
 * finds are spread over the scenes of the plan. With a template that names frames but no scene,
 * the plan also tells which scene a frame belongs to.
 */
#include "scenes/scene_images.h"

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <tuple>

#include <boost/filesystem.hpp>

#include "base/file_set.h"
#include "scenes/output_names.h"

namespace scenes {

namespace {

using Field = FileNameTemplate::Field;

// The scene a frame lies in, or none past the end.
std::optional<std::size_t> sceneOfFrame(const std::vector<Scene>& scenes, std::size_t frame)
{
    for (const auto& scene : scenes)
        if (frame >= scene.first && frame <= scene.last)
            return scene.number;
    return std::nullopt;
}

// One image file with the numbers read from its name. Sorting compares numbers before paths, so
// image 2 comes before image 10 even without leading zeros.
struct Found {
    std::size_t scene;
    std::size_t order; // the image's number, or its frame
    std::string path;
    bool operator<(const Found& other) const
    {
        return std::tie(scene, order, path) < std::tie(other.scene, other.order, other.path);
    }
};

// Reads a file's scene and order from its name, or gives nothing when the name does not tell the
// scene.
std::optional<Found> placed(const std::string& path, const std::string& input_name,
                            const std::optional<FileNameTemplate>& names, const std::vector<Scene>& scenes)
{
    const std::string file = boost::filesystem::path(path).filename().string();
    if (!names) {
        // "<input>-scene-007-02.png"
        static const std::regex numbers("-scene-([0-9]+)-([0-9]+)\\.[a-z]+$");
        std::smatch parts;
        // Cuts the input's name off by length, so the file must already have passed the name
        // filter in sceneImages.
        const std::string rest = file.substr(input_name.size());
        // Numbers of more than 15 digits are refused, which keeps std::stoull from overflowing and
        // throwing.
        if (!std::regex_match(rest, parts, numbers) || parts[1].length() > 15 || parts[2].length() > 15)
            return std::nullopt;
        return Found{std::stoull(parts[1]), std::stoull(parts[2]), path};
    }
    const std::string stem = file.substr(0, file.rfind('.'));
    std::optional<std::size_t> scene = names->numberIn(input_name, stem, Field::scene);
    const auto frame = names->numberIn(input_name, stem, Field::frame);
    // A scene number in the name wins. Otherwise frame 120 is placed in the scene whose first and
    // last frames enclose it.
    if (!scene && frame)
        scene = sceneOfFrame(scenes, *frame);
    if (!scene)
        return std::nullopt;
    const auto image = names->numberIn(input_name, stem, Field::image);
    // Without an image number the frame gives the order; with neither, all get 0 and the path
    // decides.
    return Found{*scene, image ? *image : frame ? *frame : 0, path};
}

} // namespace

void checkListedTemplate(const FileNameTemplate& names)
{
    if (!names.uses(Field::scene) && !names.uses(Field::frame))
        throw TemplateProblem("\"" + names.text() + "\" does not tell an image's scene: it needs {scene} or {frame}");
}

std::map<std::size_t, std::vector<std::string>> sceneImages(const std::string& folder, const std::string& input_name,
                                                            const std::optional<FileNameTemplate>& names,
                                                            const std::vector<Scene>& scenes)
{
    // With an error code the test returns false on failure instead of throwing, so one message
    // covers both cases.
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(folder, error))
        throw std::runtime_error("image folder \"" + folder + "\" is not there");
    const auto ours = [&](const std::string& name) {
        return names ? isTemplateName(*names, input_name, name, {"png", "jpg"}) : isImageName(input_name, name);
    };
    std::vector<Found> found;
    for (const auto& path : base::filesNamedLike(folder, ours))
        if (const auto image = placed(path, input_name, names, scenes))
            found.push_back(*image);
    std::sort(found.begin(), found.end());
    std::map<std::size_t, std::vector<std::string>> by_scene;
    // Makes an empty entry for each scene first. The loop below then drops images whose scene is
    // not in the plan.
    for (const auto& scene : scenes)
        by_scene[scene.number];
    for (const auto& image : found)
        if (by_scene.count(image.scene))
            by_scene[image.scene].push_back(image.path);
    return by_scene;
}

} // namespace scenes
