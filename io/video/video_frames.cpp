#include "io/video/video_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    read_ahead = std::make_unique<ReadAhead>(
        std::numeric_limits<std::size_t>::max(), [this](std::size_t) { return readFrame(); }, 1,
        video_window);
}

VideoFrames::~VideoFrames() = default;

// Runs on the reading thread, one frame after another.
DecodedFile VideoFrames::readFrame()
{
    DecodedFile decoded;
    try {
        if (capture.read(decoded.image) && !decoded.image.empty()) {
            ++frames_decoded;
            return decoded;
        }
    } catch (const cv::Exception& error) {
        decoded.problem = std::string("Warning: the video stopped decoding: ") + error.what() + "\n";
    }
    decoded.image.release();
    decoded.last = true;
    if (frames_decoded < frame_count)
        decoded.problem += "Warning: video \"" + path + "\" ended after " + std::to_string(frames_decoded) +
                           " of the " + std::to_string(frame_count) +
                           " frames its container announces; the file may be cut short or damaged";
    return decoded;
}

bool VideoFrames::next(cv::Mat& frame)
{
    DecodedFile decoded;
    if (ended || !read_ahead->next(decoded))
        return false;
    if (!decoded.last) {
        frame = std::move(decoded.image);
        ++frames_read;
        return true;
    }
    ended = true;
    std::size_t start = 0;
    while (start < decoded.problem.size()) {
        const std::size_t end = std::min(decoded.problem.find('\n', start), decoded.problem.size());
        say(decoded.problem.substr(start, end - start));
        start = end + 1;
    }
    return false;
}

void VideoFrames::stop()
{
    read_ahead->stop();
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
