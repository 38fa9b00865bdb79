#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/frame_source.h"
#include "io/video_stream.h"

namespace io {

// How the video reader says a warning: the program's printMessage, handed
// over, since the reader lives in a module of its own (see video_module.h).
using SayLine = void (*)(const std::string& line);

// The frames of a video file, decoded in order, as OpenCV's reader gives
// them, standing as players show them (see VideoStream::bgrImage). Why a
// video ended early, when it did, is said after its last frame (see
// VideoStream::stopReason).
//
// One thread decodes ahead of next(), up to video_window frames (a video
// decodes front to back, so one thread, with `decoder_threads` of FFmpeg's
// inside it): a frame whose stages take long no longer holds the decoding
// up. FFmpeg's frame threads each hold a frame back, so the first frame
// waits for as many as there are; a few keep that wait short.
class VideoFrames : public FrameSource {
public:
    // Only the frames of `range` (see VideoStream::keepRange).
    VideoFrames(const std::string& path, int decoder_threads, const base::FrameRange& range, SayLine say);
    ~VideoFrames() override;
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return estimated_count; }
    std::string frameLabel() const override;
    std::uint64_t firstFrameNumber() const override { return stream.firstFrameNumber(); }
    void stop() override;

    static constexpr std::size_t video_window = 4;

private:
    DecodedFile readFrame();

    std::string path;
    SayLine say;
    VideoStream stream;
    std::size_t estimated_count = 0;
    std::size_t frames_read = 0;    // given by next()
    bool ended = false;
    std::unique_ptr<ReadAhead> read_ahead; // last: it calls back into `stream`
};

} // namespace io
