/*
 * Checks and completes a request for codec, quality and container, and encodes decoded frames into
 * one clip file through FFmpeg. A ClipEncoder goes through its constructor, which ends by writing
 * the container's header, then add() for the frames in order, then finish(), which flushes the
 * encoder and writes the trailer. Each frame is referenced or converted, given a time counted from
 * the first frame, and sent to the encoder, whose packets drain() passes to the muxer. An optional
 * ClipAudio writes into the same output, told by add() and finish() how far the picture has come.
 * FFmpeg errors become exceptions in fail().
 */
#include "scenes/clip_encoder.h"

#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "scenes/clip_audio.h"
#include "scenes/ffmpeg_log.h"

namespace scenes {

namespace {

struct CodecChoice {
    const char* name;         // ours, as --codec takes it
    const char* encoder;      // FFmpeg's
    const char* description;
    // A negative value also makes resolveClipSettings refuse any quality the user gives.
    int default_quality;      // -1: the codec takes none
    int lowest_quality, highest_quality;
    const char* default_format;
};

// The quality scales are the codecs' own: x264's constant rate factor and
// MPEG-4's fixed quantiser, lower meaning better; 18 and 2 are where losses
// become hard to see.
const CodecChoice codec_choices[] = {
    {"h264", "libx264", "H.264", 18, 0, 51, "mp4"},
    {"mpeg4", "mpeg4", "MPEG-4", 2, 1, 31, "mp4"},
    {"ffv1", "ffv1", "lossless FFV1", -1, 0, 0, "mkv"},
};

// Matches the whole name exactly. The pointer is into the static table, so it stays valid; an
// unknown or empty name gives null.
const CodecChoice* findChoice(const std::string& name)
{
    for (const auto& choice : codec_choices)
        if (name == choice.name)
            return &choice;
    return nullptr;
}

// FFmpeg picks the container by file extension, so "mkv" is asked for as "clip.mkv"; its muxer is
// not itself named mkv.
const AVOutputFormat* outputFormat(const std::string& format)
{
    return av_guess_format(nullptr, ("clip." + format).c_str(), nullptr);
}

} // namespace

const std::vector<std::string>& clipFormats()
{
    static const std::vector<std::string> formats = {"mp4", "mkv", "mov"};
    return formats;
}

// A name outside the table comes back unchanged, which codecName in the copying split uses to tell
// that it is not one of ours.
std::string codecDescription(const std::string& codec)
{
    const CodecChoice* choice = findChoice(codec);
    return choice ? choice->description : codec;
}

ClipSettings resolveClipSettings(const ClipSettings& asked)
{
    // The codec is settled first, since the quality range and the default container both hang on
    // it.
    ClipSettings settings = asked;
    if (settings.codec.empty())
        settings.codec = avcodec_find_encoder_by_name("libx264") ? "h264" : "mpeg4";
    const CodecChoice* choice = findChoice(settings.codec);
    if (!choice)
        throw std::invalid_argument("unknown codec \"" + settings.codec + "\" (h264, mpeg4 or ffv1)");
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice->encoder);
    if (!encoder)
        throw std::invalid_argument("this FFmpeg has no " + std::string(choice->encoder) +
                                    " encoder for --codec " + choice->name);
    // Any negative quality means none was asked for. For h264 it becomes 18; for ffv1 it stays -1.
    // An asked 0 passes for h264 (0 to 51) but not for mpeg4 (1 to 31).
    if (settings.quality < 0) {
        settings.quality = choice->default_quality;
    } else if (choice->default_quality < 0) {
        throw std::invalid_argument(std::string("--codec ") + choice->name +
                                    " is lossless and takes no --quality");
    } else if (settings.quality < choice->lowest_quality || settings.quality > choice->highest_quality) {
        throw std::invalid_argument("--quality must be a whole number from " +
                                    std::to_string(choice->lowest_quality) + " to " +
                                    std::to_string(choice->highest_quality) + " for --codec " + choice->name +
                                    ", not \"" + std::to_string(settings.quality) + "\"");
    }
    if (settings.format.empty())
        settings.format = choice->default_format;
    bool known = false;
    for (const auto& format : clipFormats())
        known = known || settings.format == format;
    // FFmpeg knows many more extensions than ours, so it is only asked about a format on our own
    // list.
    const AVOutputFormat* container = known ? outputFormat(settings.format) : nullptr;
    if (!container)
        throw std::invalid_argument("unknown clip format \"" + settings.format + "\" (mp4, mkv or mov)");
    // The answer is 1 for yes, 0 for no and negative for not known; only a clear yes is taken.
    if (avformat_query_codec(container, encoder->id, FF_COMPLIANCE_NORMAL) != 1)
        throw std::invalid_argument("a " + settings.format + " file cannot hold " + choice->description +
                                    " video; try --format mkv");
    return settings;
}

ClipEncoder::ClipEncoder(const std::string& path, const std::string& label, const ClipSettings& settings,
                         const io::VideoStream& source, ClipAudio* audio)
    : label(label), audio(audio), source_time_base(source.timeBase())
{
    // Expects settings that went through resolveClipSettings: an empty codec is not defaulted here
    // and ends in the exception below.
    const CodecChoice* choice = findChoice(settings.codec);
    const AVCodec* codec = choice ? avcodec_find_encoder_by_name(choice->encoder) : nullptr;
    if (!codec)
        throw std::runtime_error("no encoder for clip \"" + label + "\"");
    // A constructor that throws gets no destructor call, so whatever was allocated so far is
    // released in the catch.
    try {
        // The container is passed explicitly, so the extension of `path` plays no part.
        int code = avformat_alloc_output_context2(&output, outputFormat(settings.format), nullptr,
                                                  path.c_str());
        if (code < 0)
            fail("cannot start", code);
        encoder = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        converted = av_frame_alloc();
        if (!encoder || !packet || !converted)
            fail("cannot start", AVERROR(ENOMEM));

        const AVCodecContext& decoder = source.decoder();
        encoder->width = decoder.width;
        encoder->height = decoder.height;
        encoder->sample_aspect_ratio = decoder.sample_aspect_ratio;
        // The colour tags say how the pixel values are to be read. Without them a player has to
        // guess, and the clip could look different from its source.
        encoder->color_range = decoder.color_range;
        encoder->colorspace = decoder.colorspace;
        encoder->color_primaries = decoder.color_primaries;
        encoder->color_trc = decoder.color_trc;
        encoder->chroma_sample_location = decoder.chroma_sample_location;
        encoder->pix_fmt = decoder.pix_fmt;
        // A codec with no list of pixel formats is taken to accept the source's. Keeping the
        // source's format spares add() a conversion of each frame.
        bool supported = codec->pix_fmts == nullptr;
        for (const AVPixelFormat* format = codec->pix_fmts; format && *format != AV_PIX_FMT_NONE; ++format)
            supported = supported || *format == decoder.pix_fmt;
        if (!supported)
            encoder->pix_fmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, decoder.pix_fmt, 0, nullptr);
        // Each frame keeps its own time: the clip has the source's time
        // base, but for MPEG-4, whose time base must fit in 16 bits.
        AVRational time_base = source_time_base;
        if (codec->id == AV_CODEC_ID_MPEG4 && time_base.den > 65535)
            av_reduce(&time_base.num, &time_base.den, time_base.num, time_base.den, 65535);
        // Where the time base was shortened, two source times can fall on one tick; add() then
        // moves the later one up.
        encoder->time_base = time_base;
        encoder->framerate = source.frameRate();
        // 0 leaves the number of threads to FFmpeg.
        encoder->thread_count = 0;
        // Containers such as MP4 keep the codec's headers once in the file's header. The flag must
        // be set before the encoder is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (codec->id == AV_CODEC_ID_H264) {
            av_dict_set_int(&options, "crf", settings.quality, 0);
            // Much quicker than x264's own default at the same rate factor
            // (see docs/performance.md), for clips that look alike and are
            // about as large.
            av_dict_set(&options, "preset", "veryfast", 0);
        } else if (codec->id == AV_CODEC_ID_MPEG4) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg counts quality in lambda units, 118 to a quantiser step, so quality 2 becomes
            // 236. add() repeats the value on each frame.
            encoder->global_quality = FF_QP2LAMBDA * settings.quality;
        } else if (codec->id == AV_CODEC_ID_FFV1) {
            // Version 3 encodes its slices on all threads, and checks them.
            av_dict_set(&options, "level", "3", 0);
        }
        code = avcodec_open2(encoder, codec, &options);
        // Opening takes out the options it used and leaves the rest, so the dictionary is freed
        // before fail() can throw.
        av_dict_free(&options);
        if (code < 0)
            fail("cannot start the encoder of", code);

        stream = avformat_new_stream(output, nullptr);
        if (!stream)
            fail("cannot start", AVERROR(ENOMEM));
        // Must follow avcodec_open2, which fills in the codec headers copied here.
        code = avcodec_parameters_from_context(stream->codecpar, encoder);
        if (code < 0)
            fail("cannot start", code);
        // Only a wish: writing the header may change the stream's time base, which is why drain()
        // rescales.
        stream->time_base = encoder->time_base;
        stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
        // The frames go in as decoded, not turned: a clip is shown turned as
        // its source was, where the container can say so.
        if (const std::int32_t* matrix = source.displayMatrix()) {
            constexpr std::size_t size = 9 * sizeof(std::int32_t);
            if (std::uint8_t* side = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::memcpy(side, matrix, size);
        }
        if (encoder->framerate.num > 0)
            stream->avg_frame_rate = encoder->framerate;
        if (audio)
            audio->open(output, label);
        // Opened after the encoder, so that a codec that fails to start leaves no file behind.
        code = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (code < 0)
            fail("cannot write", code);
        code = avformat_write_header(output, nullptr);
        if (code < 0)
            fail("cannot write", code);
        header_written = true;
    } catch (...) {
        release();
        throw;
    }
}

ClipEncoder::~ClipEncoder()
{
    release();
}

void ClipEncoder::release()
{
    // Works at any stage of construction, since these calls accept null. sws_freeContext cannot
    // clear our pointer, so that is done by hand. `stream` belongs to `output` and goes with it.
    // No trailer is written here: a clip dropped before finish() stays incomplete.
    sws_freeContext(converter);
    converter = nullptr;
    av_frame_free(&converted);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    if (output) {
        avio_closep(&output->pb);
        avformat_free_context(output);
        output = nullptr;
    }
}

void ClipEncoder::fail(const std::string& what, int code) const
{
    throw std::runtime_error(what + " clip \"" + label + "\": " + ffmpegErrorText(code));
}

void ClipEncoder::add(const AVFrame& frame, std::int64_t pts)
{
    // A frame of our own, since the caller's is const and the time, picture type and quality are
    // set below. It shares the pixels by reference.
    AVFrame* pending = av_frame_alloc();
    if (!pending)
        fail("cannot encode", AVERROR(ENOMEM));
    int code = 0;
    if (frame.format == encoder->pix_fmt && frame.width == encoder->width && frame.height == encoder->height) {
        code = av_frame_ref(pending, &frame);
    } else {
        // The encoder may still hold the previous frame's buffer: write
        // into a fresh one then.
        if (!converted->buf[0]) {
            // The buffer is made when a frame first needs converting and then reused.
            converted->format = encoder->pix_fmt;
            converted->width = encoder->width;
            converted->height = encoder->height;
            code = av_frame_get_buffer(converted, 0);
        }
        if (code >= 0)
            code = av_frame_make_writable(converted);
        // Gives back the same converter while the sizes and formats stay the same, and a new one
        // when the source changes midway.
        converter = sws_getCachedContext(converter, frame.width, frame.height,
                                         static_cast<AVPixelFormat>(frame.format), encoder->width,
                                         encoder->height, encoder->pix_fmt, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
        if (code >= 0 && !converter)
            code = AVERROR(EINVAL);
        if (code >= 0) {
            sws_scale(converter, frame.data, frame.linesize, 0, frame.height, converted->data,
                      converted->linesize);
            code = av_frame_ref(pending, converted);
        }
    }
    if (code < 0) {
        av_frame_free(&pending);
        fail("cannot encode", code);
    }
    if (frames == 0)
        first_pts = pts;
    // With both time bases 1/1000, a first frame at 5000 and this one at 5040 give 40.
    std::int64_t clip_pts = av_rescale_q(pts - first_pts, source_time_base, encoder->time_base);
    // Encoders need times that rise strictly: two frames that both land on 7 become 7 and 8.
    if (frames > 0 && clip_pts <= last_pts)
        clip_pts = last_pts + 1;
    last_pts = clip_pts;
    pending->pts = clip_pts;
    // The type left by the decoder would force the encoder to use the same one, such as a keyframe
    // where the source had one.
    pending->pict_type = AV_PICTURE_TYPE_NONE;
    if (encoder->flags & AV_CODEC_FLAG_QSCALE)
        pending->quality = encoder->global_quality;
    code = avcodec_send_frame(encoder, pending);
    av_frame_free(&pending);
    if (code < 0)
        fail("cannot encode", code);
    ++frames;
    // Emptying the encoder after each frame keeps it ready to accept the next one.
    drain();
    if (audio)
        audio->write(output, first_pts, pts, source_time_base);
}

void ClipEncoder::drain()
{
    for (;;) {
        // One frame may yield no packet or several. EAGAIN means the encoder wants more frames;
        // EOF comes after the flush in finish().
        const int code = avcodec_receive_packet(encoder, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        if (code < 0)
            fail("cannot encode", code);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves it blank, ready for the next round.
        const int written = av_interleaved_write_frame(output, packet);
        if (written < 0)
            fail("cannot write", written);
    }
}

void ClipEncoder::finish(std::int64_t end)
{
    // A second call does nothing; `finished` is set only when each step below has succeeded.
    if (finished)
        return;
    if (audio)
        audio->write(output, first_pts, end, source_time_base);
    // A null frame starts the flush: the encoder gives up the frames it held back, and takes no
    // more.
    const int code = avcodec_send_frame(encoder, nullptr);
    if (code < 0)
        fail("cannot encode", code);
    drain();
    if (audio)
        audio->close(output);
    const int trailer = av_write_trailer(output);
    if (trailer < 0)
        fail("cannot write", trailer);
    // Buffered bytes may reach the disk only now, so a full disk can show up here. It also clears
    // `pb`, so release() does not close it again.
    const int closed = avio_closep(&output->pb);
    if (closed < 0)
        fail("cannot write", closed);
    finished = true;
}

} // namespace scenes
