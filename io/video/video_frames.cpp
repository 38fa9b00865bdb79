#include "io/video/video_frames.h"

#include <cmath>
#include <stdexcept>

#include "io/video/video_module.h"

namespace io {

VideoFrames::VideoFrames(const std::string& path, SayLine say) : path(path), say(say)
{
    const std::string problem = "input \"" + path + "\" is neither a folder nor a readable video";
    try {
        // FFmpeg alone: OpenCV's image-sequence reader would turn frame_001.png
        // into a whole numbered sequence.
        if (!capture.open(path, cv::CAP_FFMPEG))
            throw std::runtime_error(problem);
    } catch (const cv::Exception&) {
        throw std::runtime_error(problem);
    }
    const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
    if (std::isfinite(count) && count > 0)
        frame_count = static_cast<std::size_t>(count);
}

bool VideoFrames::readFrame(cv::Mat& frame)
{
    try {
        return capture.read(frame) && !frame.empty();
    } catch (const cv::Exception& error) {
        say(std::string("Warning: the video stopped decoding: ") + error.what());
        return false;
    }
}

bool VideoFrames::next(cv::Mat& frame)
{
    if (ended)
        return false;
    if (readFrame(frame)) {
        ++frames_read;
        return true;
    }
    ended = true;
    if (frames_read < frame_count)
        say("Warning: video \"" + path + "\" ended after " + std::to_string(frames_read) + " of the " +
            std::to_string(frame_count) + " frames its container announces; the file may be cut short or damaged");
    return false;
}

std::string VideoFrames::frameLabel() const
{
    return frames_read == 0 ? "" : "video frame " + std::to_string(frames_read);
}

} // namespace io

extern "C" io::FrameSource* orvaneOpenVideo(const std::string& path, io::SayLine say,
                                            std::string& problem)
{
    try {
        return new io::VideoFrames(path, say);
    } catch (const std::exception& error) {
        problem = error.what();
    } catch (...) {
        problem = "input \"" + path + "\" is neither a folder nor a readable video";
    }
    return nullptr;
}
