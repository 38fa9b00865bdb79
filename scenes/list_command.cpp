// orvane-scenes list: the scenes with their frames and times.
#include "scenes/commands.h"

#include <unistd.h>

#include <boost/filesystem/path.hpp>

#include "base/file_replacement.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "command_line/option_values.h"
#include "formats/result_csv.h"
#include "scenes/input_frames.h"
#include "scenes/scene_images.h"
#include "scenes/scene_list.h"

namespace scenes {

namespace {

// Names the folder when a file cannot be made in it, the file otherwise.
std::string writeFailure(const std::string& file, const std::string& reason)
{
    const auto parent = boost::filesystem::path(file).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write in output folder \"" + folder + "\": " + reason;
    return "cannot write \"" + file + "\": " + reason;
}

} // namespace

void runList(const command_line::CommandLineWords& words)
{
    const auto format = command_line::choiceOption(words, "format", {"csv", "json"}, "csv") == "json"
                            ? ListFormat::json
                            : ListFormat::csv;
    const auto fps = command_line::positiveOption(words, "fps");
    const auto output = command_line::optionText(words, "output");
    const auto image_folder = command_line::optionText(words, "images");
    const auto names = filenameOption(words, checkListedTemplate);
    if (image_folder && format != ListFormat::json)
        throw command_line::CommandLineProblem("--images lists each scene's images in JSON: add --format json");
    if (names && !image_folder)
        throw command_line::CommandLineProblem("--filename names the images that --images lists");

    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    const InputFrames frames = scanInput(words.arguments[1], fps);
    const auto scenes = planScenes(keyframes, frames.count);
    std::map<std::size_t, std::vector<std::string>> images;
    if (image_folder)
        images = sceneImages(*image_folder, inputName(words.arguments[1]), names, scenes);
    const std::string text = sceneList(scenes, frames, format, image_folder ? &images : nullptr);

    if (output) {
        // As every program writes a file: through a link, into a pipe or a
        // device in place, and a plain file replaced whole or not at all.
        const std::string reason = base::replaceFileContent(*output, text);
        if (!reason.empty())
            throw base::OutputProblem(writeFailure(*output, reason));
        return;
    }
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        base::printMessage(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace scenes
