// orvane-scenes split --copy: one clip per scene made of the video's own
// packets, nothing decoded. A clip can only begin at a keyframe of the
// codec, so each begins at the last one at or before its scene's first
// frame, early by the frames between, and ends with its scene.
#include "scenes/copy_split.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/counted.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "base/stop_signals.h"
#include "command_line/frame_time.h"
#include "command_line/option_values.h"
#include "formats/result_csv.h"
#include "scenes/clip_audio.h"
#include "scenes/clip_encoder.h"
#include "scenes/ffmpeg_log.h"
#include "scenes/file_name_template.h"
#include "scenes/frame_span.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/scene_plan.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

// A demuxer of the input, closed when it goes.
struct Input {
    // Owned, and closed by the destructor.
    AVFormatContext* format = nullptr;
    // The index of the stream to copy; once construction has succeeded it is 0 or more.
    int video = -1;
    // Stream indexes in file order: none for AudioChoice::none or a silent input, at most one for
    // the first stream only.
    std::vector<int> audio;

    Input(const std::string& path, AudioChoice which)
    {
        int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        // Some containers say too little about their streams in the header, so FFmpeg reads some
        // packets ahead to fill in the rest.
        if (code >= 0)
            code = avformat_find_stream_info(format, nullptr);
        if (code < 0)
            throw std::runtime_error("cannot read video \"" + path + "\": " + ffmpegErrorText(code));
        for (unsigned k = 0; k < format->nb_streams; ++k) {
            const AVMediaType type = format->streams[k]->codecpar->codec_type;
            // Cover art is stored as a video stream of one picture and is passed over. With cover
            // art in stream 0, video in 1 and sound in 2 and 3, `video` is 1 and `audio` is {2}
            // for first or {2, 3} for all.
            if (type == AVMEDIA_TYPE_VIDEO && video < 0 &&
                !(format->streams[k]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                video = static_cast<int>(k);
            if (type == AVMEDIA_TYPE_AUDIO && which != AudioChoice::none &&
                (which == AudioChoice::all || audio.empty()))
                audio.push_back(static_cast<int>(k));
        }
        if (video < 0) {
            // The destructor does not run when a constructor throws, so the file is closed here.
            avformat_close_input(&format);
            throw std::runtime_error("video \"" + path + "\" holds no video stream");
        }
    }
    ~Input() { avformat_close_input(&format); }
    // Two copies would close the same context twice.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    AVStream* stream(int index) const { return format->streams[index]; }
};

// The time a packet is shown at: a container that keeps no presentation
// times (AVI) shows each packet in turn, at its decoding time.
std::int64_t shownAt(const AVPacket& packet)
{
    // With neither time known, the result is AV_NOPTS_VALUE, which soundPart tests for.
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

struct VideoPacket {
    // Times are in the stream's own time base.
    std::int64_t time = 0;
    std::int64_t duration = 0;
    bool key = false;
    // Stays 0 until indexVideo has seen all the packets and can sort them.
    std::size_t frame = 0; // its number in presentation order, from 1
};

// The video's packets in decoding order, each with its frame number.
std::vector<VideoPacket> indexVideo(Input& input, WorkProgress& progress)
{
    std::vector<VideoPacket> packets;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        throw std::runtime_error("out of memory");
    // Leaves the input read to its end, which is why the copying later opens the file a second
    // time.
    while (av_read_frame(input.format, packet) >= 0) {
        if (packet->stream_index == input.video)
            packets.push_back(
                VideoPacket{shownAt(*packet), packet->duration, (packet->flags & AV_PKT_FLAG_KEY) != 0, 0});
        // The one packet is used for each read, so its data is let go even when it belongs to
        // another stream.
        av_packet_unref(packet);
        base::throwIfStopRequested();
        progress.counting(packets.size(), 0);
    }
    av_packet_free(&packet);
    // Places are sorted rather than the packets, which have to stay in decoding order.
    std::vector<std::size_t> order(packets.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Packets of equal time keep their decoding order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return packets[a].time < packets[b].time; });
    // Four packets stored with times 0, 3, 1, 2 become frames 1, 4, 2, 3.
    for (std::size_t k = 0; k < order.size(); ++k)
        packets[order[k]].frame = k + 1;
    return packets;
}

// The frames of the range among the `frames` packets of the video. A time
// picks them by the times of the decoded frames, which the scene list
// gives and orvane goes by, and which the packets' own may not match.
FrameSpan copiedSpan(const base::FrameRange& range, std::size_t frames, const std::string& path)
{
    // Only a bound given as a time needs the scan; frame numbers can be checked against the packet
    // count alone.
    const bool timed = (range.start && range.start->seconds) || (range.end && range.end->seconds);
    InputFrames counted;
    if (timed)
        counted = scanInput(path, std::nullopt);
    // Set by hand, because without a scan `counted` is still empty.
    counted.video = true;
    // Those a decoder gives beyond the packets are in no clip.
    counted.count = std::min(timed ? counted.count : frames, frames);
    // Keeps the list of times no longer than the count, so that a time cannot pick a frame that is
    // left out. Without a scan it is empty and stays so.
    counted.starts.resize(std::min(counted.starts.size(), counted.count));
    return spanOfRange(range, counted, path);
}

// What a clip takes of the input.
struct ClipPlan {
    Scene scene;
    // At or before the scene's first frame, except that it is 1 when no keyframe comes that early.
    std::size_t first_frame = 0;  // the keyframe it starts at
    std::size_t first_packet = 0; // in decoding order
    // Inclusive.
    std::size_t last_packet = 0;
    std::int64_t start = 0, end = 0; // the video's time base: the clip's 0, and its end
    // Frames of the scene stored after a frame past its end, which a codec
    // of B-frames decodes them from: the clip, without that frame, may show
    // them damaged.
    std::size_t leaning = 0;
    std::size_t leant_on = 0; // the first frame past the end stored before them
    // Empty until the clip is opened. The clip is written under a staged path and named by this
    // one in messages.
    std::string final_path;
};

std::vector<ClipPlan> planClips(const std::vector<Scene>& scenes, const std::vector<VideoPacket>& packets)
{
    // The reverse of VideoPacket::frame: from a frame's number to its place in decoding order.
    // Entry 0 is unused, as frames count from 1.
    std::vector<std::size_t> packet_of(packets.size() + 1);
    for (std::size_t k = 0; k < packets.size(); ++k)
        packet_of[packets[k].frame] = k;
    std::vector<ClipPlan> plans;
    for (const auto& scene : scenes) {
        ClipPlan plan;
        plan.scene = scene;
        plan.first_frame = 1; // a video that does not start at a keyframe can start no other way
        // Walks back from the scene's first frame. With keyframes at 1 and 49, a scene from 60 to
        // 90 starts at 49, 11 frames early.
        for (std::size_t frame = scene.first; frame >= 1; --frame)
            if (packets[packet_of[frame]].key) {
                plan.first_frame = frame;
                break;
            }
        plan.first_packet = packet_of[plan.first_frame];
        plan.last_packet = plan.first_packet;
        // The frame shown last need not be stored last. With frames stored as 1, 4, 2, 3 and a
        // scene that ends at 4, the last packet is the one at place 3, which holds frame 3.
        for (std::size_t frame = plan.first_frame; frame <= scene.last; ++frame)
            plan.last_packet = std::max(plan.last_packet, packet_of[frame]);
        // With the same storage and a scene that ends at 3, frame 4 at place 1 lies past the end:
        // `leant_on` becomes 4, and frames 2 and 3 after it make `leaning` 2. Frames shown before
        // the clip's keyframe are not counted.
        for (std::size_t k = plan.first_packet; k <= plan.last_packet; ++k) {
            if (packets[k].frame > scene.last && plan.leant_on == 0)
                plan.leant_on = packets[k].frame;
            else if (plan.leant_on > 0 && packets[k].frame >= plan.first_frame &&
                     packets[k].frame <= scene.last)
                ++plan.leaning;
        }
        plan.start = packets[plan.first_packet].time;
        const VideoPacket& last = packets[packet_of[scene.last]];
        if (scene.last < packets.size()) {
            // Ending where the next frame begins gives the last frame its true length even when
            // the frame rate varies.
            plan.end = packets[packet_of[scene.last + 1]].time;
        } else {
            // The video's last frame has no next one, so its own duration counts, or else the gap
            // before it: times 960 and 1000 without a duration give an end of 1040. A single frame
            // without a duration ends where it starts.
            std::int64_t duration = last.duration;
            if (duration <= 0 && scene.last > 1)
                duration = last.time - packets[packet_of[scene.last - 1]].time;
            plan.end = last.time + std::max<std::int64_t>(duration, 0);
        }
        plans.push_back(plan);
    }
    return plans;
}

// One clip being written from copied packets.
class CopiedClip {
public:
    CopiedClip(const std::string& path, const ClipPlan& plan, const Input& input, const std::string& format)
        : plan(plan)
    {
        // The container comes from `format`, not from the extension of `path`, which may be a
        // temporary name.
        int code = avformat_alloc_output_context2(
            &output, av_guess_format(nullptr, ("clip." + format).c_str(), nullptr), nullptr, path.c_str());
        if (code < 0)
            fail("cannot start", code);
        // The video becomes the clip's first stream, and the sound follows in the order of the
        // input.
        std::vector<int> wanted{input.video};
        wanted.insert(wanted.end(), input.audio.begin(), input.audio.end());
        for (const int index : wanted) {
            AVStream* stream = avformat_new_stream(output, nullptr);
            if (!stream)
                fail("cannot start", AVERROR(ENOMEM));
            // There is no encoder to describe the stream, so the input's description is taken
            // over, codec headers included.
            code = avcodec_parameters_copy(stream->codecpar, input.stream(index)->codecpar);
            if (code < 0)
                fail("cannot start", code);
            stream->codecpar->codec_tag = 0; // each container tags codecs its own way
            stream->time_base = input.stream(index)->time_base;
            stream->avg_frame_rate = input.stream(index)->avg_frame_rate;
            stream->sample_aspect_ratio = input.stream(index)->sample_aspect_ratio;
            // Data such as the display matrix belongs to the stream and not to its packets;
            // without it a turned video would play unturned.
            for (int k = 0; k < input.stream(index)->nb_side_data; ++k) {
                const AVPacketSideData& side = input.stream(index)->side_data[k];
                if (std::uint8_t* copy = av_stream_new_side_data(stream, side.type, side.size))
                    std::copy(side.data, side.data + side.size, copy);
            }
            // The input's time base is kept beside the output stream, whose own may be changed
            // when the header is written.
            streams.push_back({index, stream, input.stream(index)->time_base});
        }
        code = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (code < 0)
            fail("cannot write", code);
        // Comes after the loop above, because no stream can be added once the header is out.
        code = avformat_write_header(output, nullptr);
        if (code < 0)
            fail("cannot write", code);
    }
    ~CopiedClip()
    {
        // After finish() the file is closed already and only the context is left to free. A clip
        // dropped earlier gets no trailer.
        if (output) {
            avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }
    CopiedClip(const CopiedClip&) = delete;
    CopiedClip& operator=(const CopiedClip&) = delete;

    // Writes a copy of `packet`, its times from the clip's start,
    // `video_base` the time base of the clip's start.
    void write(const AVPacket& packet, AVRational video_base)
    {
        for (const auto& stream : streams) {
            if (stream.input != packet.stream_index)
                continue;
            // One packet may go into several clips, each with times of its own. The clone shares
            // the data, so only the fields around it are duplicated.
            AVPacket* copy = av_packet_clone(&packet);
            if (!copy)
                fail("cannot write", AVERROR(ENOMEM));
            // A start of 3000 in 1/1000 is 144000 in the 1/48000 of a sound stream.
            const std::int64_t zero = av_rescale_q(plan.start, video_base, stream.base);
            // The same rule as shownAt, for containers that keep no presentation times.
            if (copy->pts == AV_NOPTS_VALUE && stream.input == packet.stream_index &&
                copy->dts != AV_NOPTS_VALUE)
                copy->pts = copy->dts;
            if (copy->pts != AV_NOPTS_VALUE)
                copy->pts -= zero;
            // May fall below zero, as a frame can be decoded before the clip's first one is shown:
            // a packet with pts 80 and dts 0 in a clip that starts at 80 gets 0 and -80.
            if (copy->dts != AV_NOPTS_VALUE)
                copy->dts -= zero;
            copy->stream_index = stream.output->index;
            // The byte position in the input means nothing in the new file.
            copy->pos = -1;
            av_packet_rescale_ts(copy, stream.base, stream.output->time_base);
            // The muxer takes over the data and may hold it back to interleave the streams; what
            // is freed next is the emptied packet.
            const int code = av_interleaved_write_frame(output, copy);
            av_packet_free(&copy);
            if (code < 0)
                fail("cannot write", code);
        }
    }

    void finish()
    {
        int code = av_write_trailer(output);
        if (code < 0)
            fail("cannot write", code);
        // Errors from the last buffered bytes show up at closing, so the result is checked. It
        // also clears `pb` for the destructor.
        code = avio_closep(&output->pb);
        if (code < 0)
            fail("cannot write", code);
    }

    // A copy of its own, so the clip does not depend on the vector of plans.
    const ClipPlan plan;
    // Each stream is entered once, so the size can be compared with the number of sound streams.
    std::vector<int> sound_past; // the streams whose sound went past the clip's end

private:
    [[noreturn]] void fail(const std::string& what, int code) const
    {
        throw std::runtime_error(what + " clip \"" + plan.final_path + "\": " + ffmpegErrorText(code));
    }

    struct Stream {
        int input;
        // Owned by the output context.
        AVStream* output;
        AVRational base;
    };
    AVFormatContext* output = nullptr;
    std::vector<Stream> streams;
};

std::string codecName(AVCodecID id)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    if (isPcmCodec(id))
        return "PCM";
    std::string name = descriptor ? descriptor->name : "unknown";
    const std::string described = codecDescription(name);
    // codecDescription returns names it does not know unchanged, so a difference means one of
    // ours: h264 gives "H.264", while aac falls through and becomes "AAC".
    if (described != name)
        return described;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

// Whether a container of `format` holds every stream copied.
bool holds(const std::string& format, const Input& input)
{
    const AVOutputFormat* container = av_guess_format(nullptr, ("clip." + format).c_str(), nullptr);
    std::vector<int> wanted{input.video};
    wanted.insert(wanted.end(), input.audio.begin(), input.audio.end());
    // Only a plain 0 is a no; a container that cannot tell gives a negative answer and is let
    // through.
    for (const int index : wanted)
        if (avformat_query_codec(container, input.stream(index)->codecpar->codec_id, FF_COMPLIANCE_NORMAL) ==
            0)
            return false;
    return true;
}

std::string clipFormat(const command_line::CommandLineWords& words, const Input& input)
{
    const auto asked = command_line::optionText(words, "format");
    // Falls back to mkv as soon as one stream, sound included, does not fit mp4.
    if (!asked)
        return holds("mp4", input) ? "mp4" : "mkv";
    const auto& known = clipFormats();
    if (std::find(known.begin(), known.end(), *asked) == known.end())
        throw command_line::CommandLineProblem("unknown clip format \"" + *asked + "\" (mp4, mkv or mov)");
    // A format that was asked for is refused rather than replaced by another.
    if (!holds(*asked, input))
        throw std::runtime_error("a " + *asked + " file cannot hold the streams of \"" + input.format->url +
                                 "\" as they are; try --format mkv");
    return *asked;
}

// How many bytes one sample of every channel takes in a stream of PCM, or
// 0 for sound of another kind, whose packets cannot be cut.
int pcmSampleBytes(const AVCodecParameters& sound)
{
    if (!isPcmCodec(sound.codec_id) || sound.sample_rate <= 0)
        return 0;
    // 16-bit stereo takes 4 bytes, which the fallback works out as 16 / 8 * 2.
    if (sound.block_align > 0)
        return sound.block_align;
    return av_get_bits_per_sample(sound.codec_id) / 8 * sound.ch_layout.nb_channels;
}

// The part of a sound packet that lies in [start, end) of `video_base`:
// a packet of another codec than PCM whole when it starts there; PCM cut at
// the samples. False when none does.
bool soundPart(const AVPacket& packet, const AVStream& stream, std::int64_t start, std::int64_t end,
               AVRational video_base, AVPacket& part)
{
    // `part` must be blank on entry. On true it holds a new reference that the caller has to
    // release; on false it holds none.
    const std::int64_t time = shownAt(packet);
    if (time == AV_NOPTS_VALUE)
        return false;
    const int sample_bytes = pcmSampleBytes(*stream.codecpar);
    if (sample_bytes == 0) {
        // The start counts and the end does not, so a packet right at the border of two adjoining
        // spans belongs to the second alone.
        if (av_compare_ts(time, stream.time_base, start, video_base) < 0 ||
            av_compare_ts(time, stream.time_base, end, video_base) >= 0)
            return false;
        return av_packet_ref(&part, &packet) >= 0;
    }
    // Counting in samples makes the cut exact, whatever the stream's time base.
    const AVRational samples{1, stream.codecpar->sample_rate};
    const std::int64_t first = av_rescale_q(time, stream.time_base, samples);
    const std::int64_t count = packet.size / sample_bytes;
    // At 48000 samples a second, take a packet of 1024 samples from sample 47616 and a clip that
    // starts at second 1. `first` is 47616 and `from` is 48000, so 384 samples are skipped and 640
    // kept.
    const std::int64_t from = std::max(first, av_rescale_q(start, video_base, samples));
    const std::int64_t to = std::min(first + count, av_rescale_q(end, video_base, samples));
    if (from >= to || av_packet_ref(&part, &packet) < 0)
        return false;
    // Only the pointer moves inside the shared buffer; no bytes are copied. With 4 bytes a sample,
    // the example skips 1536 bytes and keeps 2560.
    part.data += (from - first) * sample_bytes;
    part.size = static_cast<int>((to - from) * sample_bytes);
    // PCM packets are not reordered, so both times are the same.
    part.pts = part.dts = av_rescale_q(from, samples, stream.time_base);
    part.duration = av_rescale_q(to - from, samples, stream.time_base);
    return true;
}

} // namespace

void checkCopyOptions(const command_line::CommandLineWords& words)
{
    // Being given at all is enough to be refused, whatever the value.
    for (const char* name : {"codec", "quality"})
        if (words.options.count(name))
            throw command_line::CommandLineProblem(
                std::string("--copy copies the video as it is and takes no --") + name);
}

void runCopySplit(const command_line::CommandLineWords& words, AudioChoice audio)
{
    // Options are checked before the files are read, and the output folder is taken up only when
    // the inputs have been read and the container is settled. The video is then read twice: once
    // to number its packets and plan the clips, once to copy.
    checkCopyOptions(words);
    const auto names = filenameOption(words, checkClipTemplate);
    const auto range = command_line::frameRangeOption(words);
    const auto& path = words.arguments[1];
    const auto& folder = words.arguments[2];
    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    if (isFrameFolder(path))
        throw std::runtime_error("split needs a video file, and \"" + path + "\" is a folder");
    // Used only in the closing message, to tell sound left out from a video that has none.
    const bool has_audio = checkInputOpens(path);
    Input index_input(path, audio);
    const std::string format = clipFormat(words, index_input);
    base::OutputFolder output(folder);
    const std::string input_name = inputName(path);
    // Tells whether a file name is one this command would give for this input. With a template it
    // is tried against each clip format.
    const auto ours = [&](const std::string& name) {
        return names ? isTemplateName(*names, input_name, name, clipFormats()) : isClipName(input_name, name);
    };
    base::removeLeftoverTemporaries(folder, ours);

    WorkProgress progress("clips");
    const auto packets = indexVideo(index_input, progress);
    // The scenes are laid over the packets counted and not over decoded frames, so that each frame
    // of a scene has a packet behind it.
    const auto scenes = planScenes(keyframes, copiedSpan(range, packets.size(), path));
    auto plans = planClips(scenes, packets);

    // Clips are written to staged paths and take their final names together at the commit.
    base::FileSet staged;
    // A fresh demuxer, as the first one has been read to its end. The same path and audio choice
    // pick the same streams.
    Input input(path, audio);
    const AVRational video_base = input.stream(input.video)->time_base;
    // Times count from the stream's start, or from its first frame when it
    // tells none or a later one, as the scene list counts them.
    std::int64_t zero = input.stream(input.video)->start_time;
    for (const auto& indexed : packets)
        if (indexed.time != AV_NOPTS_VALUE && (zero == AV_NOPTS_VALUE || indexed.time < zero))
            zero = indexed.time;
    // For the {time} field of a file name.
    const auto secondsOf = [&](std::int64_t time) {
        return static_cast<double>(time - (zero == AV_NOPTS_VALUE ? 0 : zero)) * av_q2d(video_base);
    };
    // Several clips can be open at once: an early start reaches back into the scene before, and
    // sound may be stored after its picture.
    std::vector<std::unique_ptr<CopiedClip>> open;
    // `next` is the first plan not yet opened; plans are opened strictly in order.
    std::size_t next = 0, done = 0;
    std::size_t video_packets = 0; // read so far
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        throw std::runtime_error("out of memory");
    // Frees the packet on any way out, exceptions included; the loop goes on using the plain
    // pointer.
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> owned(packet, [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> sound_part(av_packet_alloc(),
                                                              [](AVPacket* p) { av_packet_free(&p); });
    if (!sound_part)
        throw std::runtime_error("out of memory");
    const auto finishUpTo = [&](bool all) {
        for (auto clip = open.begin(); clip != open.end();) {
            // A clip whose last packet is at place 99 can close once 101 video packets are read
            // and each sound stream has reached the clip's end. Without sound the second test is 0
            // against 0. A stream that falls silent early is never entered, so the clip then waits
            // for the end of the input.
            if (all || (video_packets > (*clip)->plan.last_packet + 1 &&
                        (*clip)->sound_past.size() == input.audio.size())) {
                (*clip)->finish();
                // Destroys the clip and gives the position of the one after it.
                clip = open.erase(clip);
                ++done;
            } else {
                ++clip;
            }
        }
    };
    while (av_read_frame(input.format, packet) >= 0) {
        base::throwIfStopRequested();
        const bool is_video = packet->stream_index == input.video;
        const bool is_audio =
            std::find(input.audio.begin(), input.audio.end(), packet->stream_index) != input.audio.end();
        // Subtitles, data and sound that was not chosen are dropped here.
        if (!is_video && !is_audio) {
            av_packet_unref(packet);
            continue;
        }
        const AVRational base = input.stream(packet->stream_index)->time_base;
        const std::int64_t time = shownAt(*packet);
        AVPacket* part = sound_part.get();
        // Clips open at their keyframe, or at sound meant for them stored
        // before it.
        while (next < plans.size() &&
               ((is_video && video_packets >= plans[next].first_packet) ||
                (is_audio && soundPart(*packet, *input.stream(packet->stream_index), plans[next].start,
                                       plans[next].end, video_base, *part)))) {
            // The loop's condition may have filled `part` just to learn whether the sound reaches
            // this clip. It is emptied so that the next call finds it blank.
            av_packet_unref(part);
            // The name is filled from the keyframe the clip starts at, not from the scene's first
            // frame, so {frame} and {time} match what the clip shows first. The path must be set
            // before the clip is made, as the clip copies its plan.
            plans[next].final_path = outputPath(
                folder, names ? names->fill({input_name, plans[next].scene.number, 0, plans[next].first_frame,
                                             secondsOf(plans[next].start)}) +
                                    "." + format :
                                clipName(input_name, plans[next].scene.number, format));
            open.push_back(std::make_unique<CopiedClip>(staged.stage(plans[next].final_path), plans[next],
                                                        input, format));
            ++next;
        }
        // The packet is offered to each open clip, since overlapping clips may both need it.
        for (auto& clip : open) {
            const ClipPlan& plan = clip->plan;
            if (is_video) {
                // The index is held within the list in case the second reading gives more packets
                // than the first.
                const VideoPacket& indexed = packets[std::min(video_packets, packets.size() - 1)];
                // The place alone is not enough: between the clip's first and last packets there
                // can be frames shown before its keyframe or after its scene, and these are left
                // out.
                if (video_packets >= plan.first_packet && video_packets <= plan.last_packet &&
                    indexed.frame >= plan.first_frame && indexed.frame <= plan.scene.last)
                    clip->write(*packet, video_base);
            } else if (soundPart(*packet, *input.stream(packet->stream_index), plan.start, plan.end,
                                 video_base, *part)) {
                clip->write(*part, video_base);
                av_packet_unref(part);
            } else if (time != AV_NOPTS_VALUE && av_compare_ts(time, base, plan.end, video_base) >= 0 &&
                       std::find(clip->sound_past.begin(), clip->sound_past.end(), packet->stream_index) ==
                           clip->sound_past.end()) {
                // Reached only when the packet has a known time at or past the clip's end and its
                // stream is not entered yet.
                clip->sound_past.push_back(packet->stream_index);
            }
        }
        if (is_video) {
            // Counted after the clips were served: until here the number is the place of the
            // packet in hand.
            ++video_packets;
            progress.writing(video_packets, packets.size(), done, plans.size());
        }
        finishUpTo(false);
        av_packet_unref(packet);
    }
    // Closes the clips still waiting for sound that never reached their end.
    finishUpTo(true);
    // Plans left unopened mean that the file gave fewer packets than when it was indexed. Throwing
    // here comes before any earlier clip is put up for replacement.
    if (next < plans.size())
        throw std::runtime_error("video \"" + path + "\" gave " +
                                 base::counted(video_packets, "frame", "frames") + " when read again, not " +
                                 std::to_string(packets.size()));
    // Reached only with all clips finished, so a stop or an error during the copying never gets as
    // far as replacing the clips of an earlier run.
    staged.replaceEarlier(base::filesNamedLike(folder, ours));
    staged.commit();
    output.keep();
    progress.finish();
    // The notes wait for the commit, so they speak only of clips that were written.
    for (const auto& plan : plans) {
        if (plan.first_frame < plan.scene.first)
            base::printMessage("Clip \"" + plan.final_path + "\" starts " +
                               base::counted(plan.scene.first - plan.first_frame, "frame", "frames") +
                               " early, at keyframe " + std::to_string(plan.first_frame) + " (scene " +
                               std::to_string(plan.scene.number) + " starts at frame " +
                               std::to_string(plan.scene.first) + ")");
        if (plan.leaning > 0)
            base::printMessage("Clip \"" + plan.final_path + "\" may show " +
                               (plan.leaning == 1 ? std::string("its last frame damaged: it is") :
                                                    "its last " + std::to_string(plan.leaning) +
                                                        " frames damaged: they are") +
                               " decoded from frame " + std::to_string(plan.leant_on) +
                               ", past the scene's end, which the clip does not hold");
    }
    base::printMessage("--copy cuts at the video's own keyframes: a clip starts at the last one at or "
                       "before its scene, so it is not frame-exact");
    // Stays empty for a video without sound. One stream is named by its codec; several are only
    // counted.
    std::string sound;
    if (has_audio && input.audio.empty())
        sound = ", without the audio";
    else if (input.audio.size() == 1)
        sound = ", with " + codecName(input.stream(input.audio[0])->codecpar->codec_id) + " audio";
    else if (input.audio.size() > 1)
        sound = ", with " + std::to_string(input.audio.size()) + " audio streams";
    base::printMessage("Wrote " + base::counted(plans.size(), "clip", "clips") + " to \"" + folder +
                       "\" (copied " + codecName(input.stream(input.video)->codecpar->codec_id) + ", " +
                       format + sound + ")");
}

} // namespace scenes
