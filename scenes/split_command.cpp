// orvane-scenes split: one clip per scene, encoded anew from the decoded
// frames so that each starts exactly at its keyframe.
#include "scenes/commands.h"

#include <memory>

#include <boost/filesystem.hpp>

#include "base/counted.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "base/stop_signals.h"
#include "command_line/option_values.h"
#include "formats/result_csv.h"
#include "io/video_stream.h"
#include "scenes/clip_encoder.h"
#include "scenes/file_name_template.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/scene_plan.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

ClipSettings askedSettings(const command_line::CommandLineWords& words)
{
    ClipSettings asked;
    asked.codec = command_line::optionText(words, "codec").value_or("");
    asked.format = command_line::optionText(words, "format").value_or("");
    asked.quality = static_cast<int>(command_line::wholeOption(words, "quality", 0, 100).value_or(-1));
    try {
        return resolveClipSettings(asked);
    } catch (const std::invalid_argument& problem) {
        throw command_line::CommandLineProblem(problem.what());
    }
}

} // namespace

void runSplit(const command_line::CommandLineWords& words)
{
    const ClipSettings settings = askedSettings(words);
    const auto names = filenameOption(words, checkClipTemplate);
    const auto& input = words.arguments[1];
    const auto& folder = words.arguments[2];
    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    if (isFrameFolder(input))
        throw std::runtime_error("split needs a video file, and \"" + input + "\" is a folder");
    const bool has_audio = checkInputOpens(input);
    base::OutputFolder output(folder);
    const std::string input_name = inputName(input);
    const auto ours = [&](const std::string& name) {
        return names ? isTemplateName(*names, input_name, name, clipFormats()) : isClipName(input_name, name);
    };
    base::removeLeftoverTemporaries(folder, ours);

    WorkProgress progress("clips");
    const InputFrames frames = countInput(input, progress);
    const auto scenes = planScenes(keyframes, frames.count);

    base::FileSet staged;
    io::VideoStream video(input);
    std::unique_ptr<ClipEncoder> clip;
    std::size_t scene = 0;
    for (const AVFrame* frame = video.next(); frame && scene < scenes.size(); frame = video.next()) {
        base::throwIfStopRequested();
        const std::size_t number = video.framesRead();
        if (number == scenes[scene].first) {
            const std::string final_path = outputPath(
                folder, names ? names->fill({input_name, scenes[scene].number, 0, scenes[scene].first,
                                             frames.starts[scenes[scene].first - 1]}) +
                                    "." + settings.format
                              : clipName(input_name, scenes[scene].number, settings.format));
            clip = std::make_unique<ClipEncoder>(staged.stage(final_path), final_path, settings, video);
        }
        clip->add(*frame, video.framePts());
        if (number == scenes[scene].last) {
            clip->finish();
            clip.reset();
            ++scene;
        }
        progress.writing(number, frames.count, scene, scenes.size());
    }
    if (scene < scenes.size())
        throw std::runtime_error("video \"" + input + "\" gave " +
                                 base::counted(video.framesRead(), "frame", "frames") +
                                 " when read again, not " + std::to_string(frames.count));
    // The clips of an earlier split of this input go, in any format.
    staged.replaceEarlier(base::filesNamedLike(folder, ours));
    staged.commit();
    output.keep();
    progress.finish();
    base::printMessage("Wrote " + base::counted(scenes.size(), "clip", "clips") + " to \"" + folder +
                       "\" (" + codecDescription(settings.codec) + ", " + settings.format +
                       (has_audio ? ", without the audio" : "") + ")");
}

} // namespace scenes
