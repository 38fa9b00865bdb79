/*
 * Feeds a video's frames to the caller through a read-ahead queue. The constructor places the
 * stream at its range, then hands it to the reading thread, which runs readFrame() until that
 * returns an entry marked `last`. Warnings travel in that final entry, so next() says them on the
 * caller's side, after the frames before them.
 */
#include "io/video/video_frames.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

extern "C" {
#include <libavutil/log.h>
}

#include "io/video/video_module.h"

namespace io {

VideoFrames::VideoFrames(const std::string& path, int decoder_threads, const base::FrameRange& range,
                         SayLine say)
    : path(path), say(say), stream(path, decoder_threads)
{
    // Must precede the ReadAhead below, whose thread then moves the same stream.
    stream.keepRange(range);
    // What the range leaves of the frames expected.
    const std::size_t first = stream.firstFrameNumber();
    const std::size_t last = std::min(stream.estimatedCount(), stream.lastFrameNumber());
    // Frames 5 to 20 of an estimated 100 give 20 - 5 + 1 = 16; an unknown count, estimated as 0,
    // stays 0.
    estimated_count = last >= first ? last - first + 1 : 0;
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
        if (const AVFrame* frame = stream.next()) {
            decoded.image = stream.bgrImage(*frame);
            return decoded;
        }
        // Both texts are complete only once stream.next() has returned null.
        decoded.problem = stream.damageReport();
        if (!stream.stopReason().empty())
            decoded.problem += (decoded.problem.empty() ? "" : "\n") + stream.stopReason();
    } catch (const std::exception& error) {
        decoded.problem = std::string("Warning: the video stopped decoding: ") + error.what();
    }
    decoded.image.release();
    decoded.last = true;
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
        // Without a further newline find() gives npos, cut here to the size, so the last line ends
        // the loop.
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
    // Counts frames handed out, not those decoded ahead: with a range from frame 5, the first is
    // labelled 5 - 1 + 1 = 5.
    return frames_read == 0 ? "" : "video frame " + std::to_string(stream.firstFrameNumber() - 1 + frames_read);
}

} // namespace io

// The caller owns the returned source; exceptions become null and `problem`.
extern "C" io::FrameSource* orvaneOpenVideo(const std::string& path, int decoder_threads,
                                            const base::FrameRange& range, io::SayLine say,
                                            std::string& problem)
{
    try {
        return new io::VideoFrames(path, decoder_threads, range, say);
    } catch (const std::exception& error) {
        problem = error.what();
    } catch (...) {
        problem = "input \"" + path + "\" is neither a folder nor a readable video";
    }
    return nullptr;
}
