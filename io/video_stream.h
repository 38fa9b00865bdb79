#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/frame_range.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace io {

// How a decoded frame is laid to stand as its display matrix asks: first
// transposed (x and y swapped), then mirrored left to right and top to
// bottom. Every quarter turn and mirror is one of these eight.
struct Orientation {
    bool transpose = false;
    bool mirror_x = false;
    bool mirror_y = false;
    cv::Mat apply(const cv::Mat& image) const;
};

// The orientation a display matrix (nine 32-bit numbers, or nullptr for
// none) asks for.
Orientation orientationOf(const std::int32_t* matrix);

// The frames of a video file decoded through FFmpeg's libraries, each with
// the presentation time its container gives it, counted from the start of
// the video stream. OpenCV's reader offers only a position in milliseconds,
// which reads 0 for the frames a decoder hands out once the file has been
// read to its end (the last few of most videos); a video of varying frame
// rate needs every frame's own time. The frames are those OpenCV's reader
// gives (the same decoder, the first video stream, the end at the first
// packet the decoder refuses), so that frame numbers agree with orvane's,
// standing as players show them (see bgrImage).
//
// It prints nothing: why the frames ended early, when they did, is told by
// stopReason(), for the caller to say where its messages go.
class VideoStream {
public:
    // Throws std::runtime_error naming the file when it holds no video that
    // decodes. `decoder_threads` 0 lets FFmpeg take as many as the machine
    // has; the frames are the same for any number.
    explicit VideoStream(const std::string& path, int decoder_threads = 0);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // The next frame in presentation order, or nullptr after the last one.
    // It stays valid until the next call.
    const AVFrame* next();

    // Keeps next() to the frames of `range`, before its first call, frames
    // counted and timed as next() counts and times them from the start.
    // Where the timestamps of the container's packets tell which frame is
    // which, it seeks to the keyframe before the first frame of the range
    // and drops what decodes before that frame; otherwise it decodes the
    // frames before it from the first and drops them. The frames past the
    // range are not decoded (for an end given as a time that the packets do
    // not tell, one is). Throws std::runtime_error naming the file when the
    // video ends before the range starts or the range holds no frame.
    void keepRange(const base::FrameRange& range);

    // The number of the frame next() gives first: 1, or where the range
    // starts.
    std::size_t firstFrameNumber() const { return first_number; }

    // The last frame next() gives, as far as known before reading: the
    // range's end, or none.
    std::size_t lastFrameNumber() const { return last_frame; }

    // Whether keepRange() reached the range's start by seeking.
    bool sought() const { return seek_done; }

    // How many frames next() gave so far.
    std::size_t framesRead() const { return frames_read; }

    // The frames the container lists: those its index holds data for, where
    // the header gives one, else the count it announces, or 0 when it names
    // none.
    std::size_t expectedCount() const { return listed_count; }

    // The announced count, or else the one the container's duration and the
    // average frame rate give, rounded, as OpenCV's reader counts: only an
    // estimate, for progress.
    std::size_t estimatedCount() const;

    // The display matrix itself (nine 32-bit numbers), or nullptr when the
    // stream has none: what a clip made of the stream's frames carries on.
    const std::int32_t* displayMatrix() const;

    // Empty while the frames end as the file does; else, once next() gave
    // no more, a warning line saying why: a read error, a packet the decoder
    // refused, or a file cut short (it ends inside a frame's data, or before
    // frames its container lists).
    const std::string& stopReason() const { return stop_reason; }

    // Empty while every frame decoded cleanly; else a warning line saying
    // what the damage cost: frames that decoded with errors (and the first
    // of them), and frames that could not be decoded and were left out.
    // FFmpeg's own lines about it are silenced.
    std::string damageReport() const;

    // The presentation time of the frame next() gave last, in timeBase()
    // units; times rise from frame to frame.
    std::int64_t framePts() const { return pts; }

    // The same in seconds from the start of the stream.
    double frameStart() const;

    // When that start is in the file's own clock, in seconds: what a tool
    // that seeks by the container's times (FFmpeg's concat demuxer) adds.
    double streamStart() const;

    // How long that frame lasts as the container tells, in seconds, or 0
    // when it does not.
    double frameDuration() const;

    // The timecode the container gives the first frame ("01:00:00;00"): the
    // "timecode" tag of the video stream, else of the file, else of a
    // timecode track; empty when none has one.
    std::string timecodeTag() const;

    AVRational timeBase() const;
    AVRational frameRate() const; // the average, or 0/1 when unknown
    const AVCodecContext& decoder() const { return *decoder_context; }
    bool hasAudio() const { return has_audio; }
    const std::string& path() const { return file; }

    // A frame given by next() as 8-bit BGR, converted as OpenCV's reader
    // converts, and turned and mirrored as players and FFmpeg's own tools
    // show it (OpenCV 4.6's reader turns quarter turns the other way and
    // mirrors nothing).
    cv::Mat bgrImage(const AVFrame& frame);

private:
    struct Timeline;
    void open();
    void close();
    void reopen();
    bool decodeNext();
    std::string cutShortReason() const;
    Timeline scanTimeline(const base::FrameRange& range) const;
    void startAt(std::size_t number, const Timeline* timeline, const std::string& text);
    void startAtTime(double seconds, const std::string& text);
    bool seekTo(std::size_t number, const Timeline& timeline);
    std::string pastEndReason(const std::string& place) const;
    std::string noFrameReason(const base::FrameRange& range) const;

    std::string file;
    int threads = 0;
    std::string stop_reason;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder_context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* to_bgr = nullptr;
    int stream_index = -1;
    Orientation orientation; // applied by bgrImage()
    bool has_audio = false;
    bool draining = false;
    bool ended = false;
    std::size_t frames_read = 0;
    std::size_t packets_read = 0; // of the video stream
    std::size_t listed_count = 0;
    bool ends_inside_packet = false; // a packet read is cut by the file's end
    std::size_t frames_damaged = 0;
    std::size_t frames_undecoded = 0;
    std::size_t drain_errors = 0;
    static constexpr std::size_t max_drain_errors = 64;
    static constexpr std::size_t shown_damaged_frames = 5;
    std::vector<std::size_t> damaged_frames; // the first few, numbered from 1
    std::int64_t first_pts = 0;
    std::int64_t pts = 0;
    // The range kept (see keepRange).
    std::size_t first_number = 1;
    std::size_t last_frame = static_cast<std::size_t>(-1);
    std::optional<double> end_time;   // frames starting at or after it are not given
    bool range_over = false;          // a frame past end_time was met
    bool held = false;                // next() gives the frame it holds first
    bool seek_done = false;
    std::size_t packets_before = 0;   // the packets a seek passed over
    bool after_seek = false;          // until the first packet read after a seek
    std::int64_t first_packet_time = 0;
    std::vector<std::int64_t>* packet_times = nullptr; // a timeline scan's record
};

} // namespace io
