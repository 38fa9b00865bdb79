// orvane-scenes list: the scenes with their frames and times.
#include "scenes/commands.h"

#include "io/result_file.h"
#include "base/messages.h"
#include "scenes/input_frames.h"
#include "scenes/option_values.h"
#include "scenes/scene_list.h"
#include "base/file_set.h"

namespace scenes {

void runList(const app::CommandLineWords& words)
{
    const auto format =
        choiceOption(words, "format", {"csv", "json"}, "csv") == "json" ? ListFormat::json : ListFormat::csv;
    const auto fps = positiveOption(words, "fps");
    const auto output = optionText(words, "output");

    const auto keyframes = io::readKeyframeClasses(words.arguments[0]);
    const InputFrames frames = scanInput(words.arguments[1], fps);
    const std::string text = sceneList(planScenes(keyframes, frames.count), frames, format);

    if (output) {
        base::FileSet staged;
        staged.write(*output, text);
        staged.commit();
        return;
    }
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        base::printMessage(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace scenes
