/*
 * Hands chosen frames of an input to a callback, in rising order, after an earlier pass has
 * counted them. A frame folder is read by opening just the wanted files, while a video is decoded
 * from its start until the last wanted frame is met.
 */
#include "scenes/scene_frames.h"

#include <stdexcept>

#include "base/counted.h"
#include "base/stop_signals.h"
#include "io/frame_source.h"
#include "io/video_stream.h"

namespace scenes {

void readWantedFrames(const std::string& input, const InputFrames& frames,
                      const std::vector<std::size_t>& wanted, const FrameTaker& take,
                      const FramePassProgress& progress)
{
    if (!frames.video) {
        for (const std::size_t number : wanted) {
            base::throwIfStopRequested();
            // Frame numbers count from 1, the file list from 0.
            const std::string& file = frames.files[number - 1];
            // What libpng warns of was said as the folder was read first.
            const io::DecodedFile decoded = io::decodeFrameFile(file);
            if (decoded.image.empty())
                throw std::runtime_error("frame file \"" + file + "\" no longer reads as an image");
            take(number, decoded.image);
            progress(number);
        }
        return;
    }
    io::VideoStream video(input);
    std::size_t next = 0;
    for (const AVFrame* frame = video.next(); frame && next < wanted.size(); frame = video.next()) {
        base::throwIfStopRequested();
        // Tested for equality, so the list must rise: a 5 placed after a 9 would not be met again
        // and would end in the error below.
        if (wanted[next] == video.framesRead()) {
            // Converted once and given again for each repeat of the number.
            const cv::Mat image = video.bgrImage(*frame);
            while (next < wanted.size() && wanted[next] == video.framesRead())
                take(wanted[next++], image);
        }
        progress(video.framesRead());
    }
    if (next < wanted.size())
        throw std::runtime_error("video \"" + input + "\" gave " +
                                 base::counted(video.framesRead(), "frame", "frames") +
                                 " when read again, not " + std::to_string(frames.count));
}

} // namespace scenes
