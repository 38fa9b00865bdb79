// orvane-scenes split: one clip per scene, encoded anew from the decoded
// frames so that each starts exactly at its keyframe, with its sound cut at
// the same instants; or, with --copy, its packets copied (copy_split.cpp).
#include "scenes/commands.h"

#include <cmath>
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
#include "scenes/clip_audio.h"
#include "scenes/clip_encoder.h"
#include "scenes/copy_split.h"
#include "scenes/file_name_template.h"
#include "command_line/frame_time.h"
#include "scenes/frame_span.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/scene_plan.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

// Reads the encoding options and resolves them into settings. A combination that is refused is
// reported as a command line problem, not as a failure of the work.
ClipSettings askedSettings(const command_line::CommandLineWords& words)
{
    ClipSettings asked;
    asked.codec = command_line::optionText(words, "codec").value_or("");
    asked.format = command_line::optionText(words, "format").value_or("");
    // Stands for "not given" with -1, which lies outside the accepted 0 to 100.
    asked.quality = static_cast<int>(command_line::wholeOption(words, "quality", 0, 100).value_or(-1));
    try {
        return resolveClipSettings(asked);
    } catch (const std::invalid_argument& problem) {
        throw command_line::CommandLineProblem(problem.what());
    }
}

// Takes "first" when the option is absent, and reports a bad value as a command line problem.
AudioChoice audioChoice(const command_line::CommandLineWords& words)
{
    try {
        return parseAudioChoice(command_line::optionText(words, "audio").value_or("first"));
    } catch (const std::invalid_argument& problem) {
        throw command_line::CommandLineProblem(problem.what());
    }
}

// A video without sound gives clips without it, and no word about it.
std::string audioWords(bool has_audio, const ClipAudio& audio)
{
    if (!has_audio)
        return "";
    return audio.empty() ? ", without the audio" : ", with " + audio.description();
}

} // namespace

// Parses the options for their exceptions alone and drops the results; runSplit parses them again
// with the same functions. With --copy nothing is encoded, so that mode has its own check in place
// of the codec settings.
void checkSplitOptions(const command_line::CommandLineWords& words)
{
    audioChoice(words);
    if (words.options.count("copy"))
        checkCopyOptions(words);
    else
        askedSettings(words);
    filenameOption(words, checkClipTemplate);
    command_line::frameRangeOption(words);
}

void runSplit(const command_line::CommandLineWords& words)
{
    if (words.options.count("copy")) {
        runCopySplit(words, audioChoice(words));
        return;
    }
    const ClipSettings settings = askedSettings(words);
    const auto names = filenameOption(words, checkClipTemplate);
    const auto range = command_line::frameRangeOption(words);
    const auto& input = words.arguments[1];
    const auto& folder = words.arguments[2];
    // The result is read and the input checked before the output folder is set up, so a bad
    // argument fails first.
    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    if (isFrameFolder(input))
        throw std::runtime_error("split needs a video file, and \"" + input + "\" is a folder");
    const bool has_audio = checkInputOpens(input);
    base::OutputFolder output(folder);
    const std::string input_name = inputName(input);
    // Accepts clips in each known format, so a split to one format also replaces an earlier split
    // to another.
    const auto ours = [&](const std::string& name) {
        return names ? isTemplateName(*names, input_name, name, clipFormats()) : isClipName(input_name, name);
    };
    base::removeLeftoverTemporaries(folder, ours);

    WorkProgress progress("clips");
    // The first of two passes: it counts and times the frames, which the plan and the last clip's
    // length need. The second pass below encodes.
    const InputFrames frames = countInput(input, progress);
    const auto scenes = planScenes(keyframes, spanOfRange(range, frames, input));

    ClipAudio audio(input, audioChoice(words), settings.format);
    base::FileSet staged;
    io::VideoStream video(input);
    // Null while no clip is open. The encoder is given the video and the audio, so it is declared
    // after them and destroyed before them.
    std::unique_ptr<ClipEncoder> clip;
    // A place in the list of scenes, not a scene's number; it also tells how many clips are
    // finished.
    std::size_t scene = 0;
    std::int64_t last_pts = 0;
    for (const AVFrame* frame = video.next(); frame && scene < scenes.size(); frame = video.next()) {
        base::throwIfStopRequested();
        const std::size_t number = video.framesRead();
        // The frames before a range's first scene are in no clip.
        if (!clip && number < scenes[scene].first)
            continue;
        // A clip's sound ends where the next clip's first frame starts.
        if (clip && number == scenes[scene].last + 1) {
            // The frame at hand belongs to the next clip, and its time is the end of this one.
            // With scenes 1-10 and 11-20, frame 11 closes the first clip, then falls through to
            // open the second and be its first frame.
            clip->finish(video.framePts());
            clip.reset();
            ++scene;
            // Reached when a range stops before the video does; the remaining frames are not
            // decoded.
            if (scene == scenes.size())
                break;
        }
        if (number == scenes[scene].first) {
            const std::string final_path = outputPath(
                folder, names ? names->fill({input_name, scenes[scene].number, 0, scenes[scene].first,
                                             frames.starts[scenes[scene].first - 1]}) +
                                    "." + settings.format
                              : clipName(input_name, scenes[scene].number, settings.format));
            // The encoder writes to a staged path, so the final name appears with the commit. It
            // gets a null pointer when there is no audio to cut.
            clip = std::make_unique<ClipEncoder>(staged.stage(final_path), final_path, settings, video,
                                                 audio.empty() ? nullptr : &audio);
        }
        clip->add(*frame, video.framePts());
        // Kept for the end of the last clip, when there is no current frame left to ask.
        last_pts = video.framePts();
        progress.writing(number, frames.count, scene, scenes.size());
    }
    // A scene that ends with the video has no following frame to close it in the loop, so it is
    // closed here, provided its last frame was really read.
    if (clip && scene + 1 == scenes.size() && video.framesRead() == scenes[scene].last) {
        // The last frame lasts as the first pass found.
        const double last_duration = frames.starts.empty() ? 0 : frames.end - frames.starts.back();
        // Turns seconds into the stream's time units: 0.04 s at a time base of 1/25000 adds 1000
        // to the last frame's time.
        clip->finish(last_pts + std::llround(last_duration / av_q2d(video.timeBase())));
        clip.reset();
        ++scene;
        progress.writing(video.framesRead(), frames.count, scene, scenes.size());
    }
    // The second pass gave fewer frames than the first. Throwing here comes before the commit and
    // before earlier clips are marked for replacement.
    if (scene < scenes.size())
        throw std::runtime_error("video \"" + input + "\" gave " +
                                 base::counted(video.framesRead(), "frame", "frames") +
                                 " when read again, not " + std::to_string(frames.count));
    // The clips of an earlier split of this input go, in any format.
    staged.replaceEarlier(base::filesNamedLike(folder, ours));
    // The folder is kept and success is printed after the commit, so a failure there skips both.
    staged.commit();
    output.keep();
    progress.finish();
    base::printMessage("Wrote " + base::counted(scenes.size(), "clip", "clips") + " to \"" + folder +
                       "\" (" + codecDescription(settings.codec) + ", " + settings.format +
                       audioWords(has_audio, audio) + ")");
}

} // namespace scenes
