#pragma once

#include <memory>
#include <string>

#include <opencv2/videoio.hpp>

#include "io/frame_source.h"

namespace io {

// How the video reader says a warning: the program's printMessage, handed
// over, since the reader lives in a module of its own (see video_module.h).
using SayLine = void (*)(const std::string& line);

// The frames of a video file, decoded in order. A video that ends before
// the frame count its container announces is said to be cut short.
//
// One thread decodes ahead of next(), up to video_window frames (a video
// decodes front to back, so one thread, with FFmpeg's own threads inside
// it): a frame whose stages take long no longer holds the decoding up.
class VideoFrames : public FrameSource {
public:
    VideoFrames(const std::string& path, SayLine say);
    ~VideoFrames() override;
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return frame_count; }
    std::string frameLabel() const override;
    void stop() override;

    static constexpr std::size_t video_window = 4;

private:
    DecodedFile readFrame();

    std::string path;
    SayLine say;
    cv::VideoCapture capture;
    std::size_t frame_count = 0;
    std::size_t frames_decoded = 0; // by the reading thread
    std::size_t frames_read = 0;    // given by next()
    bool ended = false;
    std::unique_ptr<ReadAhead> read_ahead; // last: it calls back into `capture`
};

} // namespace io
