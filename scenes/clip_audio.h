#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

struct AVFormatContext;

namespace scenes {

// Which of a video's audio streams its clips carry.
enum class AudioChoice { first, all, none };

// Whether a codec is PCM, whose samples can be cut anywhere.
bool isPcmCodec(AVCodecID id);

// "first", "all" or "none"; throws std::invalid_argument for another word.
AudioChoice parseAudioChoice(const std::string& word);

// The sound of a video, cut at its clips' boundaries with the sample: read
// once, in order, through a reader of its own beside the pictures'. PCM
// goes into the clips as it is (the same samples, the same codec) where the
// container takes it; any other sound is decoded and encoded anew (AAC in
// MP4 and MOV, FLAC in Matroska), as compressed sound cannot be cut at a
// sample, and its packets lean on those before them.
//
// A clip's sound starts at its first picture and ends where its last one
// ends, so the clips laid end to end hold the sound of the pictures once;
// sound before the first picture or after the last has no clip.
class ClipAudio {
public:
    // Throws std::runtime_error naming the file. Holds no stream for
    // AudioChoice::none or a video without sound.
    ClipAudio(const std::string& path, AudioChoice which, const std::string& format);
    ~ClipAudio();
    ClipAudio(const ClipAudio&) = delete;
    ClipAudio& operator=(const ClipAudio&) = delete;

    bool empty() const { return tracks.empty(); }

    // What the clips carry, for messages: "PCM audio", "AAC audio",
    // "2 audio streams (AAC)".
    std::string description() const;

    // Adds the clip's sound streams to `output`, before its header is
    // written; `label` names the clip in errors.
    void open(AVFormatContext* output, const std::string& label);

    // Writes the clip's sound from `start` (the clip's time 0) up to
    // `until`, both times of the pictures in `time_base`; `start` stays the
    // same for one clip.
    void write(AVFormatContext* output, std::int64_t start, std::int64_t until, AVRational time_base);

    // Writes what the encoders hold, once the clip's sound is written up to
    // its end.
    void close(AVFormatContext* output);

    struct Track;

private:
    bool readPacket();

    std::string file;
    AVFormatContext* input = nullptr;
    std::vector<std::unique_ptr<Track>> tracks;
    bool input_ended = false;
};

} // namespace scenes
