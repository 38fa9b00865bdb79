/*
 * Carries a video's sound into its clips through demuxer, decoder, sample fifo, encoder and muxer.
 * The constructor opens one decoder and one fifo per carried stream, and these live on across
 * clips, while open() makes a fresh encoder for each clip. For one clip the order is open(), then
 * write() with a growing end, then close(). Positions are counted in samples on the input's own
 * clock, so a track's fifo_first and clip_next can be compared directly. Samples leave the fifo
 * for good once encoded or dropped, so clips must come in ascending time.
 */
#include "scenes/clip_audio.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "scenes/ffmpeg_log.h"

namespace scenes {

bool isPcmCodec(AVCodecID id)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    // An id libavcodec doesn't know has no descriptor and counts as not PCM. rfind with position 0
    // matches at the start of the name only, so "pcm_s16le" passes.
    return descriptor && std::string(descriptor->name).rfind("pcm_", 0) == 0;
}

// The match is exact and case-sensitive: "First" or an empty word throws.
AudioChoice parseAudioChoice(const std::string& word)
{
    if (word == "first")
        return AudioChoice::first;
    if (word == "all")
        return AudioChoice::all;
    if (word == "none")
        return AudioChoice::none;
    throw std::invalid_argument("--audio must be first, all or none, not \"" + word + "\"");
}

namespace {

// Samples go to the encoder in frames of this many where it takes any size.
constexpr int any_frame_size = 1024;

} // namespace

// One audio stream of the input and the clip stream it becomes.
struct ClipAudio::Track {
    // The stream's number in the input; readPacket() compares it with each packet's stream_index.
    int index = -1;
    AVRational time_base{};
    AVCodecContext* decoder = nullptr;
    const AVCodec* codec = nullptr; // the clips'
    AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};
    int sample_rate = 0;
    SwrContext* converter = nullptr; // when the decoder's samples are not the encoder's
    AVAudioFifo* fifo = nullptr;
    // Whatever takes samples out of the fifo must advance this by the same count, or all later
    // sound shifts in time.
    std::int64_t fifo_first = 0; // the first waiting sample, counted from the clock's 0
    bool timed = false;          // whether fifo_first is known
    // Set once the decoder has no more frames to give; decoder_flushed comes earlier, when it has
    // been told that no more packets follow.
    bool decoder_ended = false;
    bool decoder_flushed = false;
    // Packets read but not yet decoded, owned by the track. They pile up here when another track's
    // need for data makes readPacket() read past them.
    std::deque<AVPacket*> packets;
    AVFrame* decoded = nullptr;
    AVPacket* encoded = nullptr;

    // The clip being written.
    AVCodecContext* encoder = nullptr;
    // Belongs to the output context, so the destructor leaves it alone.
    AVStream* stream = nullptr;
    // The three positions use the same clock as fifo_first: the clip's time 0, the next sample to
    // encode, and the end asked for by the latest write().
    std::int64_t clip_start = 0; // samples
    std::int64_t clip_next = 0;
    std::int64_t clip_until = 0;
    bool clip_started = false;

    ~Track()
    {
        for (AVPacket* packet : packets)
            av_packet_free(&packet);
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        swr_free(&converter);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&decoded);
        av_packet_free(&encoded);
        av_channel_layout_uninit(&layout);
    }

    // One past the last waiting sample: 1024 samples from 48000 on give 49024. It means nothing
    // until `timed` is set.
    std::int64_t fifoEnd() const { return fifo_first + av_audio_fifo_size(fifo); }

    std::int64_t samplesAt(std::int64_t pts, AVRational base) const
    {
        // Rounds to the nearest sample. At 48000 Hz and a time base of 1001/30000, pts 1 is 1601.6
        // and becomes 1602, pts 2 is 3203.2 and becomes 3203. Each time is converted from the
        // clock's 0, so rounding doesn't add up from clip to clip, and equal times give equal
        // samples.
        return av_rescale_q(pts, base, AVRational{1, sample_rate});
    }
};

namespace {

using Track = ClipAudio::Track;

[[noreturn]] void failOn(const std::string& what, const std::string& file, int code)
{
    throw std::runtime_error(what + " the sound of \"" + file + "\": " + ffmpegErrorText(code));
}

// The clips' codec, sample format and channels for a stream decoded by
// `decoder`, in a container `format`.
void chooseEncoding(Track& track, const AVOutputFormat* container, const std::string& format,
                    const std::string& file)
{
    const AVCodecContext& decoder = *track.decoder;
    const AVCodecID source = decoder.codec_id;
    // PCM keeps its codec only if the container takes it. If that fails, or FFmpeg has no encoder
    // for it, codec stays null and the choice below applies.
    if (isPcmCodec(source) && avformat_query_codec(container, source, FF_COMPLIANCE_NORMAL) == 1)
        track.codec = avcodec_find_encoder(source);
    if (!track.codec)
        track.codec = avcodec_find_encoder(format == "mkv" ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    if (!track.codec)
        throw std::runtime_error("this FFmpeg has no encoder for the sound of \"" + file +
                                 "\"; --audio none leaves it out");
    track.sample_rate = decoder.sample_rate;
    // The list ends with 0, and a null list sets no limit. The rate is never converted, so one the
    // encoder doesn't list has to be refused here.
    if (const int* rates = track.codec->supported_samplerates) {
        bool found = false;
        for (; *rates; ++rates)
            found = found || *rates == track.sample_rate;
        if (!found)
            throw std::runtime_error(std::string(track.codec->long_name) + " takes no sound at " +
                                     std::to_string(track.sample_rate) + " Hz, as \"" + file +
                                     "\" has; try --format mkv or --audio none");
    }
    // A stream may give only a number of channels. The default layout for that number stands in,
    // as the comparison below and the converter work with a definite layout.
    if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&track.layout, decoder.ch_layout.nb_channels);
    else
        av_channel_layout_copy(&track.layout, &decoder.ch_layout);
    // This list ends with an entry of zero channels. Channels are not remixed, so the layout must
    // match one of the entries exactly.
    if (const AVChannelLayout* layouts = track.codec->ch_layouts) {
        bool found = false;
        for (; layouts->nb_channels; ++layouts)
            found = found || av_channel_layout_compare(layouts, &track.layout) == 0;
        if (!found)
            throw std::runtime_error(std::string(track.codec->long_name) + " takes no sound of " +
                                     std::to_string(track.layout.nb_channels) + " channels laid out as \"" +
                                     file + "\" has them; try --format mkv or --audio none");
    }
    track.sample_format = decoder.sample_fmt;
    if (const AVSampleFormat* formats = track.codec->sample_fmts) {
        bool found = false;
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
            found = found || *f == decoder.sample_fmt;
        if (!found) {
            // The first the encoder takes, or one as wide as the source's.
            track.sample_format = formats[0];
            // Replaces the first format only while the chosen one is narrower than the source's,
            // so the first wide enough one stays. For a source of 4 bytes a sample and a list of 2
            // and 4 bytes, the choice moves from 2 to 4; if none is wide enough, the first
            // remains.
            for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (av_get_bytes_per_sample(*f) >= av_get_bytes_per_sample(decoder.sample_fmt) &&
                    av_get_bytes_per_sample(track.sample_format) <
                        av_get_bytes_per_sample(decoder.sample_fmt))
                    track.sample_format = *f;
        }
    }
    // The size is only a start: av_audio_fifo_write enlarges the fifo when needed.
    track.fifo = av_audio_fifo_alloc(track.sample_format, track.layout.nb_channels, any_frame_size);
    if (!track.fifo)
        failOn("cannot read", file, AVERROR(ENOMEM));
}

std::unique_ptr<Track> openTrack(AVFormatContext* input, int index, const AVOutputFormat* container,
                                 const std::string& format, const std::string& file)
{
    // Held by unique_ptr from the start, so that any throw below frees what has been allocated so
    // far.
    auto track = std::make_unique<Track>();
    const AVStream* stream = input->streams[index];
    track->index = index;
    track->time_base = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("this FFmpeg cannot decode the sound of \"" + file +
                                 "\"; --audio none leaves it out");
    track->decoder = avcodec_alloc_context3(codec);
    track->decoded = av_frame_alloc();
    track->encoded = av_packet_alloc();
    if (!track->decoder || !track->decoded || !track->encoded)
        failOn("cannot read", file, AVERROR(ENOMEM));
    int code = avcodec_parameters_to_context(track->decoder, stream->codecpar);
    if (code >= 0) {
        // The codec parameters don't include the time base of the packets, so the decoder is given
        // it separately, before it opens.
        track->decoder->pkt_timebase = stream->time_base;
        code = avcodec_open2(track->decoder, codec, nullptr);
    }
    if (code < 0)
        failOn("cannot decode", file, code);
    chooseEncoding(*track, container, format, file);
    return track;
}

void writePackets(Track& track, AVFormatContext* output, const std::string& file)
{
    for (;;) {
        const int code = avcodec_receive_packet(track.encoder, track.encoded);
        // EAGAIN means the encoder wants more samples first, EOF that it has been flushed and
        // emptied. Both are the normal way out.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        if (code < 0)
            failOn("cannot encode", file, code);
        // The encoder counts in samples, but the muxer may have changed the stream's time base
        // when the header was written. In milliseconds, pts 1024 at 48000 Hz becomes 21.
        av_packet_rescale_ts(track.encoded, track.encoder->time_base, track.stream->time_base);
        track.encoded->stream_index = track.stream->index;
        // Takes over the packet's data and leaves the packet blank, even on failure, so `encoded`
        // can be used again for the next one.
        const int written = av_interleaved_write_frame(output, track.encoded);
        if (written < 0)
            failOn("cannot write", file, written);
    }
}

// Encodes `count` waiting samples, which start the fifo.
void encodeSamples(Track& track, AVFormatContext* output, int count, const std::string& file)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        failOn("cannot encode", file, AVERROR(ENOMEM));
    // av_frame_get_buffer works out the buffer's size from the sample count, format and layout, so
    // these are set before it is called.
    frame->nb_samples = count;
    frame->format = track.sample_format;
    frame->sample_rate = track.sample_rate;
    int code = av_channel_layout_copy(&frame->ch_layout, &track.layout);
    if (code >= 0)
        code = av_frame_get_buffer(frame, 0);
    if (code >= 0 &&
        av_audio_fifo_read(track.fifo, reinterpret_cast<void**>(frame->extended_data), count) < count)
        code = AVERROR_BUG;
    if (code >= 0) {
        // Counted from the clip's start. With clip_start 48000 and clip_next 48480, the frame gets
        // pts 480, which keeps a late start of the sound in place.
        frame->pts = track.clip_next - track.clip_start;
        code = avcodec_send_frame(track.encoder, frame);
    }
    // Freed before the check, so that a throw doesn't leak it; the encoder keeps its own reference
    // to the data it accepted.
    av_frame_free(&frame);
    if (code < 0)
        failOn("cannot encode", file, code);
    // Callers make sure that fifo_first equals clip_next, and moving both by `count` keeps them
    // equal.
    track.fifo_first += count;
    track.clip_next += count;
    writePackets(track, output, file);
}

} // namespace

ClipAudio::ClipAudio(const std::string& path, AudioChoice which, const std::string& format) : file(path)
{
    if (which == AudioChoice::none)
        return;
    try {
        int code = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
        if (code >= 0)
            code = avformat_find_stream_info(input, nullptr);
        if (code < 0)
            failOn("cannot read", file, code);
        // The container is looked up by file extension, from a made-up name such as "clip.mkv";
        // nothing is opened.
        const AVOutputFormat* container = av_guess_format(nullptr, ("clip." + format).c_str(), nullptr);
        for (unsigned k = 0; k < input->nb_streams; ++k) {
            if (input->streams[k]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            tracks.push_back(openTrack(input, static_cast<int>(k), container, format, file));
            if (which == AudioChoice::first)
                break;
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, and `input` is a plain pointer, so it
        // has to be closed here.
        tracks.clear();
        avformat_close_input(&input);
        throw;
    }
}

ClipAudio::~ClipAudio()
{
    tracks.clear();
    avformat_close_input(&input);
}

std::string ClipAudio::description() const
{
    std::vector<std::string> names;
    for (const auto& track : tracks) {
        // chooseEncoding() picks PCM, AAC or FLAC and nothing else, so what is neither of the
        // other two is FLAC.
        std::string name = "FLAC";
        if (isPcmCodec(track->codec->id))
            name = "PCM";
        else if (track->codec->id == AV_CODEC_ID_AAC)
            name = "AAC";
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::string codecs;
    // Each codec is named once, in order of first appearance: tracks in PCM, AAC and AAC give "3
    // audio streams (PCM and AAC)".
    for (std::size_t k = 0; k < names.size(); ++k)
        codecs += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    if (tracks.size() == 1)
        return codecs + " audio";
    return std::to_string(tracks.size()) + " audio streams (" + codecs + ")";
}

// Queues the next packet that belongs to any of the tracks. True therefore doesn't mean that the
// track in need got one; write() checks its own queue again.
bool ClipAudio::readPacket()
{
    if (input_ended)
        return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        failOn("cannot read", file, AVERROR(ENOMEM));
    for (;;) {
        // A read error ends the input just as the end of the file does; what is already queued is
        // still decoded.
        if (av_read_frame(input, packet) < 0) {
            av_packet_free(&packet);
            input_ended = true;
            return false;
        }
        for (auto& track : tracks)
            if (track->index == packet->stream_index) {
                // The queue now owns the packet. Packets of other streams, such as the pictures,
                // are emptied below and the same packet is filled again.
                track->packets.push_back(packet);
                return true;
            }
        av_packet_unref(packet);
    }
}

void ClipAudio::open(AVFormatContext* output, const std::string& label)
{
    for (auto& track : tracks) {
        // An encoder flushed by close() takes no more frames, so the one of the previous clip is
        // replaced.
        avcodec_free_context(&track->encoder);
        track->encoder = avcodec_alloc_context3(track->codec);
        if (!track->encoder)
            failOn("cannot encode", file, AVERROR(ENOMEM));
        AVCodecContext& encoder = *track->encoder;
        encoder.sample_rate = track->sample_rate;
        encoder.sample_fmt = track->sample_format;
        av_channel_layout_copy(&encoder.ch_layout, &track->layout);
        encoder.time_base = AVRational{1, track->sample_rate};
        // 96 kbit/s for each of the first two channels and 64 for each further one: mono gets
        // 96000, stereo 192000, six channels 192000 + 4 * 64000 = 448000.
        if (track->codec->id == AV_CODEC_ID_AAC)
            encoder.bit_rate = 96000 * std::min(track->layout.nb_channels, 2) +
                               64000 * std::max(track->layout.nb_channels - 2, 0);
        // Samples of 24 bits, for example, travel in 32-bit ones; the encoder is told how many of
        // the bits count.
        if (track->decoder->bits_per_raw_sample > 0 && track->sample_format == AV_SAMPLE_FMT_S32)
            encoder.bits_per_raw_sample = track->decoder->bits_per_raw_sample;
        // Some containers keep the codec's setup data in their header rather than in the packets.
        // The flag has to be set before the encoder opens, and the parameters copied after that
        // then include the data.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(track->encoder, track->codec, nullptr);
        if (code < 0)
            throw std::runtime_error("cannot start the sound encoder of clip \"" + label +
                                     "\": " + ffmpegErrorText(code));
        track->stream = avformat_new_stream(output, nullptr);
        if (!track->stream)
            failOn("cannot encode", file, AVERROR(ENOMEM));
        code = avcodec_parameters_from_context(track->stream->codecpar, track->encoder);
        if (code < 0)
            failOn("cannot encode", file, code);
        track->stream->time_base = encoder.time_base;
        // Makes the next write() take its `start` as the new clip's time 0.
        track->clip_started = false;
    }
}

namespace {

// Adds the samples of a decoded frame to the fifo, in the encoder's format.
void keepSamples(Track& track, const AVFrame& frame, const std::string& file)
{
    // Only the first decoded frame is placed by its timestamp, or at 0 if it has none. Later
    // frames are placed by counting samples.
    if (!track.timed) {
        const std::int64_t pts = frame.best_effort_timestamp;
        track.fifo_first = pts == AV_NOPTS_VALUE ? 0 : track.samplesAt(pts, track.time_base);
        track.timed = true;
    }
    if (frame.format == track.sample_format && frame.ch_layout.nb_channels == track.layout.nb_channels) {
        if (av_audio_fifo_write(track.fifo, reinterpret_cast<void**>(frame.extended_data), frame.nb_samples) <
            frame.nb_samples)
            failOn("cannot read", file, AVERROR(ENOMEM));
        return;
    }
    int code = 0;
    // Made at the first frame that needs it and kept for later ones. The rate is the same on both
    // sides, so the output needs no more room than frame.nb_samples.
    if (!track.converter) {
        code = swr_alloc_set_opts2(&track.converter, &track.layout, track.sample_format, track.sample_rate,
                                   &track.layout, static_cast<AVSampleFormat>(frame.format),
                                   track.sample_rate, 0, nullptr);
        if (code >= 0)
            code = swr_init(track.converter);
        if (code < 0)
            failOn("cannot convert", file, code);
    }
    std::uint8_t** samples = nullptr;
    code = av_samples_alloc_array_and_samples(&samples, nullptr, track.layout.nb_channels, frame.nb_samples,
                                              track.sample_format, 0);
    if (code < 0)
        failOn("cannot convert", file, code);
    const int converted =
        swr_convert(track.converter, samples, frame.nb_samples,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted >= 0 &&
        av_audio_fifo_write(track.fifo, reinterpret_cast<void**>(samples), converted) < converted)
        code = AVERROR(ENOMEM);
    // Two allocations are freed: the sample data, which samples[0] points to, then the array of
    // channel pointers. Both go before the check that may throw.
    av_freep(&samples[0]);
    av_freep(&samples);
    if (converted < 0 || code < 0)
        failOn("cannot convert", file, converted < 0 ? converted : code);
}

} // namespace

void ClipAudio::write(AVFormatContext* output, std::int64_t start, std::int64_t until, AVRational time_base)
{
    for (auto& pointer : tracks) {
        Track& track = *pointer;
        const std::int64_t first = track.samplesAt(start, time_base);
        // An `until` before `start` gives an empty range instead of a negative one.
        const std::int64_t last = std::max(first, track.samplesAt(until, time_base));
        // Decodes until the samples up to `last` are waiting, or there are no more.
        while (!track.decoder_ended && (!track.timed || track.fifoEnd() < last)) {
            const int code = avcodec_receive_frame(track.decoder, track.decoded);
            if (code == 0) {
                keepSamples(track, *track.decoded, file);
                av_frame_unref(track.decoded);
            } else if (code == AVERROR_EOF) {
                track.decoder_ended = true;
            } else if (code == AVERROR(EAGAIN)) {
                // Once the input is used up, a null packet, sent one time only, makes the decoder
                // hand out the frames it still holds and then report EOF, which ends the loop.
                if (track.packets.empty() && !readPacket() && track.packets.empty()) {
                    if (!track.decoder_flushed)
                        avcodec_send_packet(track.decoder, nullptr);
                    track.decoder_flushed = true;
                    continue;
                }
                // The packet just read went to another track; the loop comes back here and reads
                // on.
                if (track.packets.empty())
                    continue;
                AVPacket* packet = track.packets.front();
                track.packets.pop_front();
                // A damaged packet loses its own sound only.
                avcodec_send_packet(track.decoder, packet);
                av_packet_free(&packet);
            } else if (track.decoder_flushed) {
                track.decoder_ended = true;
            }
        }
        if (!track.clip_started) {
            track.clip_start = first;
            track.clip_next = first;
            track.clip_started = true;
        }
        // Sound before the clip's start belongs to no clip.
        if (track.timed && track.fifo_first < track.clip_next) {
            // Usually this brings fifo_first exactly to clip_next: from 95000 to 96000 it drops
            // 1000 samples. If only 600 are waiting, it drops those and fifo_first stops at 95600.
            const std::int64_t dropped =
                std::min<std::int64_t>(track.clip_next - track.fifo_first, av_audio_fifo_size(track.fifo));
            av_audio_fifo_drain(track.fifo, static_cast<int>(dropped));
            track.fifo_first += dropped;
        }
        // Allowed only while nothing of the clip is encoded. If the clip starts at 0 and the sound
        // at 480, clip_next becomes 480 and the first frame gets that pts, with no silence
        // written.
        if (track.timed && track.fifo_first > track.clip_next && track.clip_next == track.clip_start)
            track.clip_next = track.fifo_first; // the sound starts after the pictures
        track.clip_until = last;
        // An encoder that takes frames of any size reports 0.
        const int frame_size = track.encoder->frame_size > 0 ? track.encoder->frame_size : any_frame_size;
        // Only whole frames are sent, as an encoder with a fixed size takes a shorter one only at
        // the very end. Of 2500 samples up to `last`, two frames of 1024 go out and 452 wait for
        // the next write() or for close().
        while (track.timed && track.fifo_first == track.clip_next &&
               std::min(track.fifoEnd(), last) - track.clip_next >= frame_size)
            encodeSamples(track, output, frame_size, file);
    }
}

void ClipAudio::close(AVFormatContext* output)
{
    for (auto& pointer : tracks) {
        Track& track = *pointer;
        if (track.timed && track.fifo_first == track.clip_next) {
            // Less than a frame, since write() has sent the whole ones. Samples from clip_until on
            // stay in the fifo for the next clip. The result is negative when the sound starts
            // only after the clip's end, and then nothing is sent.
            const std::int64_t rest = std::min(track.fifoEnd(), track.clip_until) - track.clip_next;
            if (rest > 0)
                encodeSamples(track, output, static_cast<int>(rest), file);
        }
        // A null frame tells the encoder that the clip is over, so that writePackets() receives
        // everything it still holds, up to EOF.
        const int code = avcodec_send_frame(track.encoder, nullptr);
        if (code < 0)
            failOn("cannot encode", file, code);
        writePackets(track, output, file);
    }
}

} // namespace scenes
