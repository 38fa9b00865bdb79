/*
 * Reads an input through once, a folder of frame images or a video file, and gathers its frame
 * count and times into one InputFrames. scanInput chooses between the two readers and refuses what
 * is neither; countInput is that same pass without a frame rate, tied to progress and stop
 * requests. checkInputOpens is the quick test to make before the long pass. Counts come from the
 * frames actually read, while the expected number serves progress alone.
 */
#include "scenes/input_frames.h"

#include <stdexcept>

#include <boost/filesystem.hpp>

#include "base/messages.h"
#include "base/stop_signals.h"
#include "io/frame_source.h"
#include "io/video_stream.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace fs = boost::filesystem;

bool isFrameFolder(const std::string& input)
{
    // With an error code, a path that is missing or cannot be examined gives false and does not
    // throw. Callers then meet it in checkIsVideoFile, which names the input.
    boost::system::error_code ec;
    return fs::is_directory(input, ec);
}

std::string inputName(const std::string& input)
{
    std::string trimmed = input;
    // "shots/" has to become "shots" before its last part is taken. The size test leaves "/"
    // itself standing, which ends as "frames" below, as "." and ".." do. A folder "take.1" keeps
    // its whole name, while a video "take.1.mp4" gives "take.1".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const fs::path path(trimmed);
    const std::string name = isFrameFolder(input) ? path.filename().string() : path.stem().string();
    return name.empty() || name == "." || name == ".." || name == "/" ? "frames" : name;
}

namespace {

InputFrames scanFolder(const std::string& folder, std::optional<double> fps, const ScanProgress& progress)
{
    InputFrames scanned;
    io::FolderFrames frames(folder);
    cv::Mat frame;
    while (frames.next(frame)) {
        scanned.files.push_back(frames.frameFile());
        if (progress)
            progress(scanned.files.size(), frames.expectedCount());
    }
    scanned.count = scanned.files.size();
    // Without a rate, `starts` stays empty and `end` and `rate` stay 0. At 25 frames a second, 50
    // frames start at 0 to 1.96 and end at 2. Dividing each index, instead of adding up a step,
    // keeps rounding errors from growing along the folder.
    if (fps) {
        for (std::size_t k = 0; k < scanned.count; ++k)
            scanned.starts.push_back(static_cast<double>(k) / *fps);
        scanned.end = static_cast<double>(scanned.count) / *fps;
        scanned.rate = *fps;
    }
    return scanned;
}

InputFrames scanVideo(const std::string& path, const ScanProgress& progress)
{
    InputFrames scanned;
    scanned.video = true;
    io::VideoStream video(path);
    double last_duration = 0;
    while (video.next()) {
        scanned.starts.push_back(video.frameStart());
        last_duration = video.frameDuration();
        if (progress)
            progress(video.framesRead(), video.expectedCount());
    }
    // Told on this first pass only: the passes that write read the same
    // frames again.
    for (const auto& problem : {video.damageReport(), video.stopReason()})
        if (!problem.empty())
            base::printMessage(problem);
    scanned.count = scanned.starts.size();
    // A video that gave no frames keeps the defaults, since starts.back() needs at least one
    // entry.
    if (scanned.count > 0) {
        // The last frame lasts as long as its container says, else as
        // long as the one before it, else a frame at the average rate.
        if (last_duration <= 0 && scanned.count > 1)
            last_duration = scanned.starts[scanned.count - 1] - scanned.starts[scanned.count - 2];
        const AVRational rate = video.frameRate();
        // Reached with no duration for a lone frame, or when the last two starts do not increase.
        // A rate of 25/1 is inverted to 1/25, so the frame lasts 0.04 seconds.
        if (last_duration <= 0 && rate.num > 0)
            last_duration = av_q2d(av_inv_q(rate));
        scanned.end = scanned.starts.back() + last_duration;
        scanned.stream_start = video.streamStart();
        scanned.timecode = video.timecodeTag();
        // A container that gives no average rate: the one its frames keep.
        scanned.rate = rate.num > 0 ? av_q2d(rate) : scanned.end > 0 ? scanned.count / scanned.end : 0.0;
    }
    return scanned;
}

} // namespace

namespace {

void checkIsVideoFile(const std::string& input)
{
    boost::system::error_code ec;
    if (!fs::is_regular_file(input, ec))
        throw std::runtime_error("input \"" + input + "\" is neither a folder nor a video file");
}

} // namespace

bool checkInputOpens(const std::string& input)
{
    if (isFrameFolder(input))
        return false;
    checkIsVideoFile(input);
    return io::VideoStream(input).hasAudio();
}

InputFrames scanInput(const std::string& input, std::optional<double> fps, const ScanProgress& progress)
{
    boost::system::error_code ec;
    if (fs::is_directory(input, ec))
        return scanFolder(input, fps, progress);
    checkIsVideoFile(input);
    if (fps)
        throw std::runtime_error("--fps is for a folder of frames: the times of video \"" + input +
                                 "\" come from the video itself");
    return scanVideo(input, progress);
}

InputFrames countInput(const std::string& input, WorkProgress& progress)
{
    return scanInput(input, std::nullopt, [&](std::size_t read, std::size_t expected) {
        // Throws out of the scan itself, so a stop request ends the pass at the frame just read
        // and no partly filled InputFrames is returned.
        base::throwIfStopRequested();
        progress.counting(read, expected);
    });
}

} // namespace scenes
