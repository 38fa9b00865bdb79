#pragma once

#include <string>

#include <opencv2/videoio.hpp>

#include "io/frame_source.h"

namespace io {

// How the video reader says a warning: the program's printMessage, handed
// over, since the reader lives in a module of its own (see video_module.h).
using SayLine = void (*)(const std::string& line);

// The frames of a video file, decoded in order. A video that ends before
// the frame count its container announces is said to be cut short.
class VideoFrames : public FrameSource {
public:
    VideoFrames(const std::string& path, SayLine say);
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return frame_count; }
    std::string frameLabel() const override;

private:
    bool readFrame(cv::Mat& frame);

    std::string path;
    SayLine say;
    cv::VideoCapture capture;
    std::size_t frame_count = 0;
    std::size_t frames_read = 0;
    bool ended = false;
};

} // namespace io
