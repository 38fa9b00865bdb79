#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scenes/file_name_template.h"
#include "scenes/scene_plan.h"

namespace scenes {

// The images that `orvane-scenes images` wrote into `folder` for the input
// named `input_name`, as paths by scene number, each scene's in order:
// the files of today's naming, or of the template `names` (which must hold
// {scene} or {frame} to tell a file's scene). Every scene has an entry,
// empty when none of its images is there. Throws std::runtime_error for a
// folder that is not there.
std::map<std::size_t, std::vector<std::string>> sceneImages(const std::string& folder, const std::string& input_name,
                                                            const std::optional<FileNameTemplate>& names,
                                                            const std::vector<Scene>& scenes);

// For list --filename: a template that tells each image's scene.
void checkListedTemplate(const FileNameTemplate& names);

} // namespace scenes
