#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/video_stream.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace scenes {

class ClipAudio;

// How the clips are encoded: a codec of ours (h264, mpeg4, ffv1), its
// quality on the codec's own scale (-1: the codec's default here) and the
// container (mp4, mkv, mov), which is also the files' extension.
struct ClipSettings {
    std::string codec;
    int quality = -1;
    std::string format;
};

// H.264 where this FFmpeg has its encoder, MPEG-4 elsewhere; an
// empty codec or format in `asked` takes the default, which for ffv1 is mkv.
// Throws std::runtime_error for a codec, a quality or a container that is
// unknown, missing from this FFmpeg, or that do not go together.
ClipSettings resolveClipSettings(const ClipSettings& asked);

// The containers a clip can be written in: mp4, mkv and mov.
const std::vector<std::string>& clipFormats();

// The codec's name for messages, e.g. "H.264".
std::string codecDescription(const std::string& codec);

// One clip being written: the frames given, in order, each keeping its
// time relative to the clip's first frame.
class ClipEncoder {
public:
    // Writes to `path` (any name: the container comes from the settings).
    // Throws std::runtime_error naming `label`, the clip's final name.
    // `audio`, when given, gives the clip its sound.
    ClipEncoder(const std::string& path, const std::string& label, const ClipSettings& settings,
                const io::VideoStream& source, ClipAudio* audio = nullptr);
    ~ClipEncoder();
    ClipEncoder(const ClipEncoder&) = delete;
    ClipEncoder& operator=(const ClipEncoder&) = delete;

    // `pts` is the frame's time in the source's time base.
    void add(const AVFrame& frame, std::int64_t pts);

    // Drains the encoder and closes the file; the clip's sound ends at
    // `end`, where its last frame ends, in the source's time base. Throws
    // std::runtime_error.
    void finish(std::int64_t end);

private:
    void drain();
    void release();
    void fail(const std::string& what, int code) const;

    std::string label;
    ClipAudio* audio = nullptr;
    AVRational source_time_base;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* converted = nullptr;
    SwsContext* converter = nullptr;
    std::int64_t first_pts = 0;
    std::int64_t last_pts = 0;
    std::size_t frames = 0;
    bool header_written = false;
    bool finished = false;
};

} // namespace scenes
