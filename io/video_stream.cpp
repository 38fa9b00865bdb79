#include "io/video_stream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "base/counted.h"

namespace io {

namespace {

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The frames each stream's index lists with data of their own, as the
// container's header gives it: an AVI file's index also holds an empty entry
// for each frame dropped at writing (a frame shown again), and its count of
// frames counts those too.
std::vector<std::size_t> indexedFrames(AVFormatContext* format)
{
    std::vector<std::size_t> counts;
    for (unsigned k = 0; k < format->nb_streams; ++k) {
        AVStream* stream = format->streams[k];
        std::size_t count = 0;
        const int entries = avformat_index_get_entries_count(stream);
        for (int e = 0; e < entries; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, e);
            if (entry->size > 0 && !(entry->flags & AVINDEX_DISCARD_FRAME))
                ++count;
        }
        counts.push_back(count);
    }
    return counts;
}

} // namespace

// How a frame is turned and mirrored to stand as players show it. A display
// matrix's top left 2x2 part [a b; c d] takes the decoded frame's point
// (x, y), y downwards, to (a x + c y, b x + d y) on the screen; a quarter
// turn, with or without a mirror, has one non-zero entry in each row. When
// x and y swap the frame is transposed first, and then each axis whose
// entry is negative is flipped. A matrix of any other angle leaves the
// frame as decoded.
Orientation orientationOf(const std::int32_t* matrix)
{
    Orientation orientation;
    if (!matrix)
        return orientation;
    const auto sign = [](std::int32_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    const int a = sign(matrix[0]), b = sign(matrix[1]), c = sign(matrix[3]), d = sign(matrix[4]);
    if (a != 0 && d != 0 && b == 0 && c == 0) {
        orientation.mirror_x = a < 0;
        orientation.mirror_y = d < 0;
    } else if (b != 0 && c != 0 && a == 0 && d == 0) {
        orientation.transpose = true;
        orientation.mirror_x = c < 0;
        orientation.mirror_y = b < 0;
    }
    return orientation;
}

VideoStream::VideoStream(const std::string& path, int decoder_threads) : file(path), threads(decoder_threads)
{
    open();
}

void VideoStream::open()
{
    const std::string& path = file;
    const std::string problem = "input \"" + path + "\" is neither a folder nor a readable video";
    // FFmpeg's own log would go to standard error, beside the program's
    // messages: what is wrong with a video is told by the exceptions,
    // stopReason() and damageReport().
    av_log_set_level(AV_LOG_QUIET);
    try {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error(problem);
        // Before the probe below, which adds what it reads to the index.
        const auto indexed = indexedFrames(format);
        if (avformat_find_stream_info(format, nullptr) < 0)
            throw std::runtime_error(problem);
        for (unsigned k = 0; k < format->nb_streams; ++k) {
            const AVStream* stream = format->streams[k];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                has_audio = true;
            if (stream_index < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                stream_index = static_cast<int>(k);
        }
        if (stream_index < 0)
            throw std::runtime_error(problem);
        const AVStream* stream = format->streams[stream_index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder_context = avcodec_alloc_context3(codec);
        if (!codec || !decoder_context ||
            avcodec_parameters_to_context(decoder_context, stream->codecpar) < 0)
            throw std::runtime_error(problem);
        decoder_context->pkt_timebase = stream->time_base;
        decoder_context->thread_count = threads;
        if (avcodec_open2(decoder_context, codec, nullptr) < 0)
            throw std::runtime_error(problem);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            throw std::runtime_error("out of memory opening \"" + path + "\"");
        first_pts = stream->start_time;
        const std::size_t with_data =
            static_cast<std::size_t>(stream_index) < indexed.size() ? indexed[stream_index] : 0;
        listed_count =
            with_data > 0 ? with_data : static_cast<std::size_t>(std::max<std::int64_t>(stream->nb_frames, 0));
        orientation = orientationOf(displayMatrix());
    } catch (...) {
        close();
        throw;
    }
}

void VideoStream::close()
{
    sws_freeContext(to_bgr);
    to_bgr = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder_context);
    avformat_close_input(&format);
}

VideoStream::~VideoStream()
{
    close();
}

std::size_t VideoStream::estimatedCount() const
{
    if (const std::size_t announced = expectedCount())
        return announced;
    AVStream* const stream = format->streams[stream_index];
    double seconds = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0;
    if (seconds <= 0 && stream->duration > 0)
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    double rate = av_q2d(frameRate());
    if (rate <= 0)
        rate = av_q2d(av_guess_frame_rate(format, stream, nullptr));
    const double count = std::floor(seconds * rate + 0.5);
    return count > 0 && std::isfinite(count) ? static_cast<std::size_t>(count) : 0;
}

const std::int32_t* VideoStream::displayMatrix() const
{
    return reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(format->streams[stream_index], AV_PKT_DATA_DISPLAYMATRIX, nullptr));
}

AVRational VideoStream::timeBase() const
{
    return format->streams[stream_index]->time_base;
}

AVRational VideoStream::frameRate() const
{
    const AVRational rate = format->streams[stream_index]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

bool VideoStream::decodeNext()
{
    for (;;) {
        const int received = avcodec_receive_frame(decoder_context, frame);
        if (received >= 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        // Past a frame that fails to decode (left out, as OpenCV's reader
        // leaves it) the next packet is read as after EAGAIN.
        if (received != AVERROR(EAGAIN))
            ++frames_undecoded;
        // The frames held back behind one that fails still come out, up to
        // as many as the decoder can hold.
        if (draining) {
            if (received == AVERROR(EAGAIN) || ++drain_errors > max_drain_errors)
                return false;
            continue;
        }
        const int read = av_read_frame(format, packet);
        if (read == AVERROR(EAGAIN))
            continue;
        if (read < 0) {
            if (read != AVERROR_EOF)
                stop_reason = "Warning: reading video \"" + file + "\" stopped after frame " +
                              std::to_string(frames_read) + ": " + errorText(read);
            draining = true;
            avcodec_send_packet(decoder_context, nullptr);
            continue;
        }
        // A packet the file ends inside of comes out short and marked so;
        // the packets of other streams before it may come out after it,
        // so where positions are unknown only the last packet read counts.
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            const std::int64_t size = avio_size(format->pb);
            ends_inside_packet = packet->pos < 0 || size <= 0 || packet->pos + packet->size >= size;
        } else if (packet->pos < 0) {
            ends_inside_packet = false;
        }
        if (packet->stream_index != stream_index) {
            av_packet_unref(packet);
            continue;
        }
        ++packets_read;
        if (after_seek || packet_times) {
            const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (after_seek)
                first_packet_time = time;
            after_seek = false;
            if (packet_times && packet->size > 0 && !(packet->flags & AV_PKT_FLAG_DISCARD))
                packet_times->push_back(time);
        }
        const bool cut_packet = ends_inside_packet && (packet->flags & AV_PKT_FLAG_CORRUPT);
        const int sent = avcodec_send_packet(decoder_context, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // The packet the file stops inside of need not decode: a decoder
            // on one thread refuses it at once, one on several drops it
            // later. Either way it is the cut, said once the frames before
            // it are out.
            if (cut_packet) {
                draining = true;
                avcodec_send_packet(decoder_context, nullptr);
                continue;
            }
            stop_reason = "Warning: video \"" + file + "\" stopped decoding after frame " +
                          std::to_string(frames_read) + ": " + errorText(sent);
            return false;
        }
    }
}

const AVFrame* VideoStream::next()
{
    if (held) {
        held = false;
        return frame;
    }
    if (ended || range_over || frames_read >= last_frame)
        return nullptr;
    const std::int64_t previous = pts;
    const double previous_duration = frames_read == 0 ? 0 : static_cast<double>(frame->pkt_duration);
    if (!decodeNext()) {
        ended = true;
        if (stop_reason.empty())
            stop_reason = cutShortReason();
        return nullptr;
    }
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        if (damaged_frames.size() < shown_damaged_frames)
            damaged_frames.push_back(frames_read + 1);
        ++frames_damaged;
    }
    // A frame without a time of its own (the last ones out of some AVI
    // decoders) follows its predecessor by that one's length, or by a frame
    // at the average rate.
    std::int64_t own = frame->best_effort_timestamp;
    if (own == AV_NOPTS_VALUE) {
        if (frames_read == 0) {
            own = first_pts == AV_NOPTS_VALUE ? 0 : first_pts;
        } else {
            std::int64_t step = static_cast<std::int64_t>(previous_duration);
            const AVRational rate = frameRate();
            if (step <= 0 && rate.num > 0)
                step = av_rescale_q(1, av_inv_q(rate), timeBase());
            own = previous + std::max<std::int64_t>(step, 1);
        }
    }
    if (frames_read == 0 && (first_pts == AV_NOPTS_VALUE || own < first_pts))
        first_pts = own;
    // Times must rise for the scenes and for any muxer the frames go to.
    pts = frames_read > 0 && own <= previous ? previous + 1 : own;
    if (end_time && base::startsAtOrAfter(frameStart(), *end_time)) {
        range_over = true;
        return nullptr;
    }
    ++frames_read;
    return frame;
}

// A file is cut short only when its data stops early: inside a packet, or
// before frames its container lists with data. A container that lists more
// frames than it holds pictures of (an AVI file's dropped frames) or none
// at all (Matroska) is not taken for one.
std::string VideoStream::cutShortReason() const
{
    const bool ends_early = listed_count > 0 && packets_before + packets_read < listed_count;
    if (!ends_inside_packet && !ends_early)
        return {};
    std::string reason = "Warning: video \"" + file + "\" ended after " + std::to_string(frames_read);
    if (listed_count > 0)
        reason += " of the " + base::counted(listed_count, "frame", "frames") + " its container lists";
    else
        reason += frames_read == 1 ? " frame" : " frames";
    if (ends_inside_packet)
        return reason + ": the file stops in the middle of its data, so it was cut short";
    return reason + ": the file stops where the rest of its frames should follow, so it was cut short";
}

std::string VideoStream::damageReport() const
{
    if (frames_damaged == 0 && frames_undecoded == 0)
        return {};
    const auto frames = [](std::size_t count) { return base::counted(count, "frame", "frames"); };
    std::vector<std::string> costs;
    if (frames_damaged > 0) {
        std::string which = damaged_frames.size() == 1 ? "frame " : "frames ";
        for (std::size_t k = 0; k < damaged_frames.size(); ++k)
            which += (k == 0 ? "" : ", ") + std::to_string(damaged_frames[k]);
        if (frames_damaged > damaged_frames.size())
            which += ", ...";
        costs.push_back(frames(frames_damaged) + " decoded with errors, their damaged parts filled in from " +
                        "around them (" + which + ")");
    }
    if (frames_undecoded > 0)
        costs.push_back(frames(frames_undecoded) + " could not be decoded and " +
                        (frames_undecoded == 1 ? "was" : "were") + " left out");
    // A packet that gives no picture is no loss in itself (some codecs
    // split a frame); beside damage it is one. Told only of a video read to
    // its end: where a range stops it, the decoder still holds the pictures
    // of the last packets read.
    const std::size_t packets = packets_before + packets_read;
    if (ended && packets > frames_read + frames_undecoded)
        costs.push_back("the data of " + std::to_string(packets - frames_read - frames_undecoded) +
                        " more gave no picture");
    std::string report = "Warning: video \"" + file + "\" is damaged: ";
    for (std::size_t k = 0; k < costs.size(); ++k)
        report += (k == 0 ? "" : "; ") + costs[k];
    return report;
}

double VideoStream::frameStart() const
{
    return static_cast<double>(pts - first_pts) * av_q2d(timeBase());
}

std::string VideoStream::timecodeTag() const
{
    std::vector<const AVDictionary*> tags{format->streams[stream_index]->metadata, format->metadata};
    for (unsigned k = 0; k < format->nb_streams; ++k)
        if (format->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_DATA)
            tags.push_back(format->streams[k]->metadata);
    for (const AVDictionary* dictionary : tags)
        if (const AVDictionaryEntry* entry = av_dict_get(dictionary, "timecode", nullptr, 0))
            return entry->value;
    return "";
}

double VideoStream::streamStart() const
{
    return first_pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(first_pts) * av_q2d(timeBase());
}

double VideoStream::frameDuration() const
{
    return frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * av_q2d(timeBase()) : 0.0;
}

cv::Mat VideoStream::bgrImage(const AVFrame& decoded)
{
    // Bicubic, as OpenCV's reader converts.
    to_bgr = sws_getCachedContext(to_bgr, decoded.width, decoded.height,
                                  static_cast<AVPixelFormat>(decoded.format), decoded.width,
                                  decoded.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                  nullptr);
    if (!to_bgr)
        throw std::runtime_error("cannot convert the frames of \"" + file + "\" to colour images");
    cv::Mat image(decoded.height, decoded.width, CV_8UC3);
    std::uint8_t* planes[4] = {image.data, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.step), 0, 0, 0};
    sws_scale(to_bgr, decoded.data, decoded.linesize, 0, decoded.height, planes, strides);
    return orientation.apply(image);
}

cv::Mat Orientation::apply(const cv::Mat& image) const
{
    cv::Mat turned = image;
    if (transpose)
        cv::transpose(image, turned);
    if (mirror_x || mirror_y) {
        cv::Mat flipped;
        cv::flip(turned, flipped, mirror_x && mirror_y ? -1 : mirror_x ? 1 : 0);
        turned = flipped;
    }
    return turned;
}

} // namespace io
