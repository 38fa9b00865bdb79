// orvane-scenes list: the scenes with their frames and times.
#include "scenes/commands.h"

#include <unistd.h>

#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "base/file_replacement.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "command_line/option_values.h"
#include "formats/cut_lists.h"
#include "formats/result_csv.h"
#include "command_line/frame_time.h"
#include "scenes/frame_span.h"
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

// The cut lists count the video's frames at its rate and give its times,
// which a folder of frames has only from --fps; the FFmpeg list opens a
// video file.
void checkCutListInput(const std::string& format, const std::string& input, const std::optional<double>& fps)
{
    if (!isFrameFolder(input))
        return;
    if (format == "ffmpeg")
        throw command_line::CommandLineProblem("--format ffmpeg lists cuts of a video file, and \"" + input +
                                               "\" is a folder of frames");
    if (!fps)
        throw command_line::CommandLineProblem("--format " + format + " needs --fps for the times of the folder \"" +
                                               input + "\"");
}

formats::CutSource cutSource(const std::string& input, const InputFrames& frames)
{
    formats::CutSource source;
    source.title = inputName(input);
    source.clip_name = boost::filesystem::path(input).filename().string();
    source.path = boost::filesystem::absolute(input).lexically_normal().string();
    source.frame_rate = frames.rate;
    source.stream_start = frames.stream_start;
    // A timecode tag that does not read at the video's rate is left out:
    // the frames are then counted from 00:00:00:00.
    source.first_timecode = formats::timecodeFrame(frames.timecode, frames.rate).value_or(0);
    return source;
}

std::string listText(const std::string& format, const std::vector<Scene>& scenes, const InputFrames& frames,
                     const std::string& input, const std::map<std::size_t, std::vector<std::string>>* images)
{
    try {
        if (format == "edl")
            return formats::editDecisionList(sceneListRows(scenes, frames), cutSource(input, frames));
        if (format == "ffmpeg")
            return formats::concatList(sceneListRows(scenes, frames), cutSource(input, frames));
        if (format == "chapters")
            return formats::chapterList(sceneListRows(scenes, frames));
    } catch (const std::invalid_argument& problem) {
        throw std::runtime_error("cannot list the scenes of \"" + input + "\" as --format " + format + ": " +
                                 problem.what());
    }
    return sceneList(scenes, frames, format == "json" ? ListFormat::json : ListFormat::csv, images);
}

} // namespace

void runList(const command_line::CommandLineWords& words)
{
    const auto format =
        command_line::choiceOption(words, "format", {"csv", "json", "edl", "ffmpeg", "chapters"}, "csv");
    const auto fps = command_line::positiveOption(words, "fps");
    const auto output = command_line::optionText(words, "output");
    const auto image_folder = command_line::optionText(words, "images");
    const auto names = filenameOption(words, checkListedTemplate);
    const auto range = command_line::frameRangeOption(words);
    if (image_folder && format != "json")
        throw command_line::CommandLineProblem("--images lists each scene's images in JSON: add --format json");
    if (names && !image_folder)
        throw command_line::CommandLineProblem("--filename names the images that --images lists");
    if (format != "csv" && format != "json")
        checkCutListInput(format, words.arguments[1], fps);

    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    const InputFrames frames = scanInput(words.arguments[1], fps);
    const auto scenes = planScenes(keyframes, spanOfRange(range, frames, words.arguments[1]));
    std::map<std::size_t, std::vector<std::string>> images;
    if (image_folder)
        images = sceneImages(*image_folder, inputName(words.arguments[1]), names, scenes);
    const std::string text =
        listText(format, scenes, frames, words.arguments[1], image_folder ? &images : nullptr);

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
