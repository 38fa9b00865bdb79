// The part of VideoStream that keeps a run to a range of frames: which frame
// a number or a time names, and how next() gets there.

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/frame_range.h"
#include "io/video_stream.h"

namespace io {

namespace {

// A seek lands this many frames before the range's first frame, and what
// decodes up to that frame is dropped: a frame shown after a keyframe may be
// stored before it, so a seek to the frame's own time can land past it.
constexpr std::size_t seek_margin = 4;

// The packets read beyond the last one a place needs: packets come in the
// order they decode, frames out in the order they are shown, so the frames
// up to a place are known only once the packets a few frames past it are in.
constexpr std::size_t reorder_margin = 16;

} // namespace

// The times of the video's first frames as next() gives them, read from the
// container's packets without decoding them (the first frame aside): the
// n-th frame is shown at the n-th smallest packet time, moved by what the
// decoder adds to the first one. Known only where every packet has a time
// and no two share one.
struct VideoStream::Timeline {
    bool known = false;
    bool complete = false;          // every packet of the video read
    std::vector<std::int64_t> times; // of frames 1, 2, ... in timeBase() units
    std::vector<std::int64_t> packet_times; // sorted, as the container gives them
    std::int64_t first_pts = 0;
    AVRational time_base{0, 1};

    double start(std::size_t index) const
    {
        return static_cast<double>(times[index] - first_pts) * av_q2d(time_base);
    }
    // The number of the first frame starting at or after `seconds`; one past
    // the last when none does.
    std::size_t firstFrom(double seconds) const
    {
        std::size_t k = 0;
        while (k < times.size() && !base::startsAtOrAfter(start(k), seconds))
            ++k;
        return k + 1;
    }
};

VideoStream::Timeline VideoStream::scanTimeline(const base::FrameRange& range) const
{
    Timeline timeline;
    VideoStream probe(file, 1);
    std::vector<std::int64_t> read;
    probe.packet_times = &read;
    const AVFrame* first = probe.next();
    if (!first) {
        timeline.known = timeline.complete = true;
        return timeline;
    }
    const std::int64_t first_own = first->best_effort_timestamp;
    if (first_own == AV_NOPTS_VALUE)
        return timeline;
    timeline.first_pts = probe.first_pts;
    timeline.time_base = timeBase();
    std::int64_t offset = 0;
    bool offset_known = false;
    const auto seconds = [&](std::int64_t packet_time) {
        return static_cast<double>(packet_time + offset - timeline.first_pts) * av_q2d(timeline.time_base);
    };
    // Whether the packets read are enough to place `place`: a frame number
    // that ends the range needs no times.
    const auto beyond = [&](const std::optional<base::FramePlace>& place, bool is_end) -> bool {
        if (!place || (is_end && !place->seconds))
            return true;
        if (!place->seconds)
            return read.size() >= place->frame + reorder_margin;
        // The last packets read all at or past the time: one more than the
        // scan drops as unsure, so that a frame at or past it stays.
        if (read.size() <= reorder_margin)
            return false;
        return std::all_of(read.end() - reorder_margin - 1, read.end(), [&](std::int64_t t) {
            return t != AV_NOPTS_VALUE && base::startsAtOrAfter(seconds(t), *place->seconds);
        });
    };
    for (;;) {
        if (!offset_known && !read.empty()) {
            offset = first_own - *std::min_element(read.begin(), read.end());
            offset_known = true;
        }
        if (offset_known && beyond(range.start, false) && beyond(range.end, true))
            break;
        AVPacket* packet = probe.packet;
        const int status = av_read_frame(probe.format, packet);
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            timeline.complete = true;
            break;
        }
        if (packet->stream_index == probe.stream_index && packet->size > 0 &&
            !(packet->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)))
            read.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
        av_packet_unref(packet);
    }
    if (std::find(read.begin(), read.end(), AV_NOPTS_VALUE) != read.end())
        return timeline;
    std::sort(read.begin(), read.end());
    if (std::adjacent_find(read.begin(), read.end()) != read.end())
        return timeline;
    // Only the frames whose packets all came before those the scan stopped
    // at are sure of their places.
    const std::size_t sure = timeline.complete ? read.size() : read.size() - std::min(read.size(), reorder_margin);
    timeline.packet_times.assign(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(sure));
    for (const std::int64_t time : timeline.packet_times)
        timeline.times.push_back(time + offset);
    timeline.known = true;
    return timeline;
}

void VideoStream::keepRange(const base::FrameRange& range)
{
    if (range.whole())
        return;
    const bool start_needs_times = range.start && (range.start->seconds || range.start->frame > 1);
    const bool end_needs_times = range.end && range.end->seconds;
    Timeline timeline;
    if (start_needs_times || end_needs_times)
        timeline = scanTimeline(range);
    if (range.start && range.start->seconds && !timeline.known) {
        startAtTime(*range.start->seconds, range.start->text);
    } else if (range.start) {
        const std::size_t number =
            range.start->seconds ? timeline.firstFrom(*range.start->seconds) : range.start->frame;
        if (timeline.known && timeline.complete && number > timeline.times.size())
            throw std::runtime_error(pastEndReason(range.start->text));
        startAt(number, timeline.known ? &timeline : nullptr, range.start->text);
    }
    if (range.end) {
        if (!range.end->seconds)
            last_frame = range.end->frame;
        else if (timeline.known)
            last_frame = timeline.firstFrom(*range.end->seconds) - 1;
        else
            end_time = range.end->seconds;
    }
    const bool none = last_frame < first_number ||
                      (end_time && frames_read > 0 && base::startsAtOrAfter(frameStart(), *end_time));
    if (none)
        throw std::runtime_error(noFrameReason(range));
}

std::string VideoStream::pastEndReason(const std::string& place) const
{
    return "--start " + place + " lies past the last frame of video \"" + file + "\"";
}

std::string VideoStream::noFrameReason(const base::FrameRange& range) const
{
    if (!range.start)
        return "--end " + range.end->text + " leaves no frame of video \"" + file + "\" before it";
    return "--start " + range.start->text + " and --end " + range.end->text + " leave no frame of video \"" +
           file + "\" between them";
}

// The frame is held for next() to give first.
void VideoStream::startAt(std::size_t number, const Timeline* timeline, const std::string& text)
{
    if (number <= 1)
        return;
    if (timeline && number > seek_margin + 1 && number <= timeline->times.size()) {
        if (seekTo(number, *timeline))
            return;
        // What decoded after the seek was not what the packets promised:
        // from the first frame, then, as a whole run reads them.
        reopen();
    }
    while (frames_read + 1 < number)
        if (!next())
            throw std::runtime_error(pastEndReason(text));
    if (!next())
        throw std::runtime_error(pastEndReason(text));
    held = true;
    first_number = number;
}

void VideoStream::startAtTime(double seconds, const std::string& text)
{
    for (;;) {
        if (!next())
            throw std::runtime_error(pastEndReason(text));
        if (base::startsAtOrAfter(frameStart(), seconds))
            break;
    }
    held = true;
    first_number = frames_read;
}

bool VideoStream::seekTo(std::size_t number, const Timeline& timeline)
{
    const std::int64_t target = timeline.times[number - 1];
    const std::int64_t from = timeline.packet_times[number - 1 - seek_margin];
    if (av_seek_frame(format, stream_index, from, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(decoder_context);
    after_seek = true;
    for (;;) {
        if (!decodeNext())
            return false;
        const std::int64_t own = frame->best_effort_timestamp;
        if (own == AV_NOPTS_VALUE || own > target)
            return false;
        if (own == target)
            break;
    }
    const auto& before = timeline.packet_times;
    packets_before = static_cast<std::size_t>(
        std::lower_bound(before.begin(), before.end(), first_packet_time) - before.begin());
    first_pts = timeline.first_pts;
    frames_read = number;
    pts = target;
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        damaged_frames.push_back(number);
        ++frames_damaged;
    }
    held = true;
    seek_done = true;
    first_number = number;
    return true;
}

void VideoStream::reopen()
{
    close();
    stop_reason.clear();
    stream_index = -1;
    has_audio = draining = ended = ends_inside_packet = false;
    frames_read = packets_read = listed_count = packets_before = 0;
    frames_damaged = frames_undecoded = drain_errors = 0;
    damaged_frames.clear();
    first_pts = pts = 0;
    after_seek = false;
    open();
}

} // namespace io
