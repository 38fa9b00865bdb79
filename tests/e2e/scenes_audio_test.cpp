// orvane-scenes split keeps the sound: each clip's from its first picture to
// where its last ends, the clips together holding the track once; and
// split --copy, which copies packets from the keyframe at or before each
// scene. The videos are made here: four scenes of a second, each with a
// tone of its own, so that sound cut at the wrong place is heard as the
// wrong tone.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>
#include <opencv2/core.hpp>

#include "scene_videos.h"

namespace {

namespace fs = boost::filesystem;

constexpr int sample_rate = 48000;
// Each scene's tone, in Hz: `lowest` for the first, `step` higher for each next.
struct Tones {
    double lowest, step;
    double of(int scene) const { return lowest + step * scene; }
};
const Tones tones{300, 200};
const Tones second_tones{1200, 300}; // the second stream's, apart from the first's

std::string toneSource(const Tones& t)
{
    return "aevalsrc=0.5*sin(2*PI*t*(" + std::to_string(t.lowest) + "+" + std::to_string(t.step) +
           "*floor(t))):s=" + std::to_string(sample_rate) + ":d=4";
}

// Made once for the whole binary, under a temporary name first: the cases
// run as processes of their own, side by side.
std::string madeVideo(const std::string& name, const std::vector<std::string>& settings)
{
    const std::string ffmpeg = e2e::findProgram("ffmpeg");
    if (ffmpeg.empty() || !e2e::haveFfprobe())
        return "";
    const fs::path folder = fs::path(ORVANE_TEST_VIDEOS) / "tones";
    const fs::path path = folder / name;
    if (fs::exists(path))
        return path.string();
    fs::create_directories(folder);
    const fs::path temporary = folder / ("." + fs::unique_path().string() + "-" + name);
    std::vector<std::string> arguments = {
        "-v", "error",          "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi",
        "-i", toneSource(tones)};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.push_back(temporary.string());
    e2e::RunOptions options;
    options.program = ffmpeg;
    const auto run = e2e::runOrvane(arguments, options);
    if (run.status != 0)
        throw std::runtime_error("ffmpeg could not make " + name + ": " + run.err);
    fs::rename(temporary, path);
    return path.string();
}

// H.264 with a keyframe every 12 frames, and AAC.
std::string aacVideo()
{
    static const std::string path =
        madeVideo("aac.mp4", {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                              "12", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1"});
    return path;
}

// Two PCM streams of tones, in Matroska.
std::string pcmVideo()
{
    static const std::string path = madeVideo("pcm.mkv", {"-f",
                                                          "lavfi",
                                                          "-i",
                                                          toneSource(second_tones),
                                                          "-map",
                                                          "0:v",
                                                          "-map",
                                                          "1:a",
                                                          "-map",
                                                          "2:a",
                                                          "-c:v",
                                                          "libx264",
                                                          "-preset",
                                                          "ultrafast",
                                                          "-g",
                                                          "12",
                                                          "-sc_threshold",
                                                          "0",
                                                          "-pix_fmt",
                                                          "yuv420p",
                                                          "-c:a",
                                                          "pcm_s16le",
                                                          "-ac",
                                                          "1"});
    return path;
}

// H.264 with B-frames, which are stored after the later frame they are
// decoded from; no sound.
std::string bFramesVideo()
{
    static const std::string path =
        madeVideo("bframes.mp4", {"-map", "0:v", "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g",
                                  "12", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
    return path;
}

// Keyframes 26, 51 and 76: four scenes of a second, scene 0 the first.
std::string writeResult(const e2e::TempDir& dir)
{
    const std::string path = dir.file("result.csv");
    std::ofstream(path) << "Keyframe,Class\n26,0\n51,1\n76,2\n";
    return path;
}

std::string ffprobe(const std::vector<std::string>& arguments)
{
    e2e::RunOptions options;
    options.program = ORVANE_FFPROBE;
    const auto run = e2e::runOrvane(arguments, options);
    if (run.status != 0)
        throw std::runtime_error("ffprobe failed: " + run.err);
    return run.out;
}

struct ProbedStream {
    std::string type, codec;
    double start = 0, duration = 0;
};

std::vector<ProbedStream> probeStreams(const std::string& file)
{
    std::vector<ProbedStream> streams;
    for (const auto& line :
         e2e::lines(ffprobe({"-v", "error", "-show_entries",
                             "stream=codec_type,codec_name,start_time,duration", "-of", "csv=p=0", file}))) {
        std::istringstream fields(line);
        ProbedStream stream;
        std::string start, duration;
        std::getline(fields, stream.codec, ',');
        std::getline(fields, stream.type, ',');
        std::getline(fields, start, ',');
        std::getline(fields, duration, ',');
        stream.start = start == "N/A" ? 0 : std::stod(start);
        stream.duration = duration == "N/A" ? 0 : std::stod(duration);
        streams.push_back(stream);
    }
    return streams;
}

// A stream's sound as FFmpeg decodes it: 16-bit mono samples.
std::vector<std::int16_t> decodedSound(const std::string& file, int stream, const e2e::TempDir& dir)
{
    const std::string raw = dir.file("sound.raw");
    e2e::RunOptions options;
    options.program = e2e::findProgram("ffmpeg");
    const auto run = e2e::runOrvane({"-v", "error", "-y", "-i", file, "-map", "0:a:" + std::to_string(stream),
                                     "-f", "s16le", "-ac", "1", raw},
                                    options);
    if (run.status != 0)
        throw std::runtime_error("ffmpeg could not decode " + file + ": " + run.err);
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The tone's frequency from its zero crossings, away from the ends a
// re-encoding may soften.
double toneOf(const std::vector<std::int16_t>& samples)
{
    const std::size_t margin = samples.size() / 10;
    std::size_t crossings = 0;
    for (std::size_t k = margin + 1; k + margin < samples.size(); ++k)
        crossings += (samples[k - 1] < 0) != (samples[k] < 0);
    return crossings / 2.0 / ((samples.size() - 2.0 * margin) / sample_rate);
}

struct SoundCase {
    std::string name;
    std::string (*video)();
    std::vector<std::string> options;
    std::string extension;
    std::string said;                // what the message says of the sound
    std::vector<std::string> codecs; // of the clips' sound streams, in order
    double tolerance;                // seconds: the sound's start and end against the pictures'
};

void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitSound : public testing::TestWithParam<SoundCase> { };

} // namespace

TEST_P(SplitSound, EachClipHoldsItsScenesSoundAndTheClipsHoldTheTrackOnce)
{
    const auto& c = GetParam();
    const std::string video = c.video();
    if (video.empty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    std::vector<std::string> arguments = {"split"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {writeResult(dir), video, out});
    const auto run = e2e::runScenes(arguments);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Wrote 4 clips to \"" + out + "\" (H.264, " + c.extension + c.said + ")\n");

    const std::vector<Tones> stream_tones = {tones, second_tones};
    std::vector<std::size_t> total(c.codecs.size());
    for (int scene = 0; scene < 4; ++scene) {
        const std::string clip = out + "/" + fs::path(video).stem().string() + "-scene-00" +
                                 std::to_string(scene) + "." + c.extension;
        SCOPED_TRACE(clip);
        const auto streams = probeStreams(clip);
        ASSERT_EQ(streams.size(), 1 + c.codecs.size());
        ASSERT_EQ(streams[0].type, "video");
        // Matroska gives its streams no duration: the frames tell it.
        const auto frames = e2e::probeFrames(clip);
        ASSERT_EQ(frames.size(), 25u);
        const double last_duration = frames.back().duration > 0 ?
                                         frames.back().duration :
                                         frames.back().start - frames[frames.size() - 2].start;
        const double pictures = frames.back().start + last_duration - frames.front().start;
        EXPECT_NEAR(pictures, 1.0, 1e-3);
        for (std::size_t s = 0; s < c.codecs.size(); ++s) {
            SCOPED_TRACE("sound stream " + std::to_string(s));
            const ProbedStream& sound = streams[1 + s];
            EXPECT_EQ(sound.type, "audio");
            EXPECT_EQ(sound.codec, c.codecs[s]);
            EXPECT_NEAR(sound.start, streams[0].start, c.tolerance);
            const auto samples = decodedSound(clip, static_cast<int>(s), dir);
            EXPECT_NEAR(samples.size() / double(sample_rate), pictures, c.tolerance);
            const double tone = stream_tones[s].of(scene);
            EXPECT_NEAR(toneOf(samples), tone, tone * 0.05);
            total[s] += samples.size();
        }
    }
    // The whole track once: to the sample but for AAC, whose last frame of
    // each clip decodes whole, a part of it padding.
    // The source's length is the one its container tells where it tells
    // one (MP4's edit list leaves AAC's padding out), else its decoded samples.
    const auto source_streams = probeStreams(video);
    for (std::size_t s = 0; s < c.codecs.size(); ++s) {
        const double told = source_streams.at(1 + s).duration;
        const double source = told > 0 ? std::round(told * sample_rate) :
                                         double(decodedSound(video, static_cast<int>(s), dir).size());
        EXPECT_NEAR(double(total[s]), source, std::floor(4 * c.tolerance * sample_rate))
            << "the whole track once";
    }
}

// One audio frame of AAC is 1024 samples; PCM is cut at the sample. The
// clips' sound is decoded as FFmpeg's command line does.
INSTANTIATE_TEST_SUITE_P(
    Sound, SplitSound,
    testing::Values(
        SoundCase{"AacEncodedAnew", aacVideo, {}, "mp4", ", with AAC audio", {"aac"}, 1024.0 / sample_rate},
        SoundCase{"PcmCopiedIntoMkv",
                  pcmVideo,
                  {"--format", "mkv"},
                  "mkv",
                  ", with PCM audio",
                  {"pcm_s16le"},
                  1.0 / sample_rate},
        SoundCase{"EveryStream",
                  pcmVideo,
                  {"--format", "mkv", "--audio", "all"},
                  "mkv",
                  ", with 2 audio streams (PCM)",
                  {"pcm_s16le", "pcm_s16le"},
                  1.0 / sample_rate},
        SoundCase{
            "PcmIntoMp4EncodedAnew", pcmVideo, {}, "mp4", ", with AAC audio", {"aac"}, 1024.0 / sample_rate},
        SoundCase{"FlacIntoMkv",
                  aacVideo,
                  {"--format", "mkv"},
                  "mkv",
                  ", with FLAC audio",
                  {"flac"},
                  1.0 / sample_rate},
        SoundCase{"NoSound", aacVideo, {"--audio", "none"}, "mp4", ", without the audio", {}, 0}),
    [](const testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

// A video without sound gives clips without it, and says nothing of sound.
TEST(SplitSound, AVideoWithoutSoundGivesClipsWithoutIt)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    const auto run = e2e::runScenes({"split", e2e::sample_result, e2e::h264Video().path, out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Wrote 5 clips to \"" + out + "\" (H.264, mp4)\n");
    for (const auto& stream : probeStreams(out + "/h264-scene-002.mp4"))
        EXPECT_EQ(stream.type, "video");
}

namespace {

// The keyframes of a video's first stream, numbered in presentation order.
std::vector<std::size_t> probeKeyframes(const std::string& video)
{
    std::vector<std::pair<double, bool>> packets;
    for (const auto& line :
         e2e::lines(ffprobe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "packet=pts_time,dts_time,flags", "-of", "csv=p=0", video}))) {
        std::istringstream fields(line);
        std::string pts, dts, flags;
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, flags, ',');
        // AVI keeps no presentation times: its packets are shown in turn.
        packets.push_back({std::stod(pts == "N/A" ? dts : pts), flags.find('K') != std::string::npos});
    }
    std::sort(packets.begin(), packets.end());
    std::vector<std::size_t> keyframes;
    for (std::size_t k = 0; k < packets.size(); ++k)
        if (packets[k].second)
            keyframes.push_back(k + 1);
    return keyframes;
}

struct CopyStarts {
    std::vector<std::size_t> starts; // each clip's first frame
    std::string said;                // the lines for the clips that start early, and the note
};

// Where split --copy starts each clip: at the last keyframe at or before its
// scene's first frame; and what it says of those that start early.
CopyStarts copyStarts(const std::vector<std::size_t>& firsts, const std::vector<std::size_t>& keyframes,
                      const std::string& clip_path_start, const std::string& extension)
{
    CopyStarts copy;
    for (std::size_t scene = 0; scene < firsts.size(); ++scene) {
        std::size_t start = 1;
        for (const std::size_t keyframe : keyframes)
            if (keyframe <= firsts[scene])
                start = keyframe;
        copy.starts.push_back(start);
        const std::size_t early = firsts[scene] - start;
        if (early > 0)
            copy.said += "Clip \"" + clip_path_start + std::to_string(scene) + "." + extension +
                         "\" starts " + std::to_string(early) + (early == 1 ? " frame" : " frames") +
                         " early, at keyframe " + std::to_string(start) + " (scene " + std::to_string(scene) +
                         " starts at frame " + std::to_string(firsts[scene]) + ")\n";
    }
    copy.said += "--copy cuts at the video's own keyframes: a clip starts at the last one at or before its "
                 "scene, so it is not frame-exact\n";
    return copy;
}

struct CopyCase {
    std::string name;
    std::string (*video)();
    std::string extension;
    std::string said; // what the message says of the sound
    double tolerance; // seconds: the sound's start and length against the pictures'
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitCopy : public testing::TestWithParam<CopyCase> { };

} // namespace

// Each copied clip starts at the keyframe at or before its scene, holds
// the frames from there to its scene's last, as they were, and its sound
// from its first picture to where its last ends.
TEST_P(SplitCopy, EachClipStartsAtTheKeyframeAtOrBeforeItsScene)
{
    const auto& c = GetParam();
    const std::string video = c.video();
    if (video.empty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    const auto run = e2e::runScenes({"split", "--copy", writeResult(dir), video, out});
    ASSERT_EQ(run.status, 0) << run.out;

    const std::string stem = fs::path(video).stem().string();
    const std::vector<std::size_t> firsts = {1, 26, 51, 76}, lasts = {25, 50, 75, 100};
    const auto copy = copyStarts(firsts, probeKeyframes(video), out + "/" + stem + "-scene-00", c.extension);
    ASSERT_NE(copy.starts, firsts) << "the made video has keyframes away from the scenes' starts";
    EXPECT_EQ(run.out,
              copy.said + "Wrote 4 clips to \"" + out + "\" (copied H.264, " + c.extension + c.said + ")\n");
    const auto& starts = copy.starts;
    const std::set<std::size_t> wanted(starts.begin(), starts.end());

    const auto source = e2e::decodeFrames(video, wanted);
    for (std::size_t scene = 0; scene < 4; ++scene) {
        const std::string clip = out + "/" + stem + "-scene-00" + std::to_string(scene) + "." + c.extension;
        SCOPED_TRACE(clip);
        const auto ends = e2e::firstAndLastFrames(clip);
        EXPECT_EQ(ends.count, lasts[scene] - starts[scene] + 1);
        ASSERT_FALSE(ends.first.empty());
        EXPECT_EQ(cv::norm(ends.first, source.at(starts[scene]), cv::NORM_INF), 0) << "copied as it was";
        const auto streams = probeStreams(clip);
        ASSERT_EQ(streams.size(), 2u) << "the first sound stream";
        EXPECT_NEAR(streams[1].start, streams[0].start, c.tolerance);
        const double pictures = (lasts[scene] - starts[scene] + 1) / 25.0;
        const auto samples = decodedSound(clip, 0, dir);
        EXPECT_NEAR(samples.size() / double(sample_rate), pictures, 2 * c.tolerance);
        EXPECT_NEAR(toneOf(samples), tones.of(int(scene)), tones.of(int(scene)) * 0.05);
    }
}

// AAC is copied a packet of 1024 samples at a time; PCM cut at the sample,
// as near as Matroska's clock of milliseconds tells.
INSTANTIATE_TEST_SUITE_P(Sound, SplitCopy,
                         testing::Values(CopyCase{"AacInMp4", aacVideo, "mp4", ", with AAC audio",
                                                  1024.0 / sample_rate},
                                         CopyCase{"PcmInMkv", pcmVideo, "mkv", ", with PCM audio", 0.001}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

// The sample's MPEG-4 in AVI: packets without presentation times, B-frames
// packed with the frames before them.
TEST(SplitCopy, TheSamplesClipsStartAtItsKeyframes)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    const std::string video = e2e::sampleVideo().path;
    const auto run = e2e::runScenes({"split", "--copy", e2e::sample_result, video, out});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::size_t> firsts = {1, 99, 155, 201, 226}, lasts = {98, 154, 200, 225, 270};
    const auto copy = copyStarts(firsts, probeKeyframes(video), out + "/Megamind-scene-00", "mp4");
    EXPECT_EQ(run.out, copy.said + "Wrote 5 clips to \"" + out + "\" (copied MPEG-4, mp4, with AC3 audio)\n");
    const auto source =
        e2e::decodeFrames(video, std::set<std::size_t>(copy.starts.begin(), copy.starts.end()));
    for (std::size_t scene = 0; scene < firsts.size(); ++scene) {
        const std::string clip = out + "/Megamind-scene-00" + std::to_string(scene) + ".mp4";
        SCOPED_TRACE(clip);
        const auto ends = e2e::firstAndLastFrames(clip);
        EXPECT_EQ(ends.count, lasts[scene] - copy.starts[scene] + 1);
        ASSERT_FALSE(ends.first.empty());
        EXPECT_EQ(cv::norm(ends.first, source.at(copy.starts[scene]), cv::NORM_INF), 0) << "copied as it was";
    }
}

// A clip cut where B-frames lean on a frame past the scene, which the
// clip does not hold, says so: every frame of a clip that does not decode
// as in the source is among the last ones it names.
TEST(SplitCopy, SaysWhichLastFramesMayShowDamage)
{
    const std::string video = bFramesVideo();
    if (video.empty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    const auto run = e2e::runScenes({"split", "--copy", writeResult(dir), video, out});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::size_t> firsts = {1, 26, 51, 76}, lasts = {25, 50, 75, 100};
    const auto copy = copyStarts(firsts, probeKeyframes(video), out + "/bframes-scene-00", "mp4");
    std::set<std::size_t> all;
    for (std::size_t frame = 1; frame <= 100; ++frame)
        all.insert(frame);
    const auto source = e2e::decodeFrames(video, all);
    std::size_t warned = 0;
    for (std::size_t scene = 0; scene < 4; ++scene) {
        const std::string clip = out + "/bframes-scene-00" + std::to_string(scene) + ".mp4";
        SCOPED_TRACE(clip);
        std::size_t leaning = 0;
        for (const auto& line : e2e::lines(run.out)) {
            const std::string start = "Clip \"" + clip + "\" may show its last ";
            if (line.rfind(start + "frame damaged", 0) == 0)
                leaning = 1;
            else if (line.rfind(start, 0) == 0)
                leaning = std::stoul(line.substr(start.size()));
        }
        warned += leaning;
        const std::size_t count = lasts[scene] - copy.starts[scene] + 1;
        std::set<std::size_t> numbers;
        for (std::size_t k = 1; k <= count; ++k)
            numbers.insert(k);
        const auto frames = e2e::decodeFrames(clip, numbers);
        ASSERT_EQ(frames.size(), count);
        for (std::size_t k = 1; k <= count; ++k)
            if (cv::norm(frames.at(k), source.at(copy.starts[scene] + k - 1), cv::NORM_INF) != 0) {
                EXPECT_GT(k + leaning, count) << "frame " << k << " of the clip is damaged unannounced";
            }
    }
    EXPECT_GT(warned, 0u) << "the made video cuts no B-frames from what they are decoded from";
}

// --filename names a copied clip by its own first frame, the keyframe.
TEST(SplitCopy, NamesClipsByTheirFirstFrame)
{
    const std::string video = aacVideo();
    if (video.empty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    const auto run =
        e2e::runScenes({"split", "--copy", "--filename", "{scene}-{frame}", writeResult(dir), video, out});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto copy = copyStarts({1, 26, 51, 76}, probeKeyframes(video), "", "mp4");
    std::vector<std::string> expected;
    for (std::size_t scene = 0; scene < 4; ++scene)
        expected.push_back(std::to_string(scene) + "-" + std::to_string(copy.starts[scene]) + ".mp4");
    EXPECT_EQ(e2e::folderNames(out), expected);
}

TEST(SplitCopy, TakesNoCodecOrQuality)
{
    e2e::TempDir dir;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--codec", "ffv1"}, std::vector<std::string>{"--quality", "20"}}) {
        std::vector<std::string> arguments = {"split", "--copy"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {e2e::sample_result, e2e::sampleVideo().path, dir.file("clips")});
        const auto run = e2e::runScenes(arguments);
        EXPECT_EQ(run.status, 1);
        const auto said = e2e::lines(run.out);
        ASSERT_EQ(said.size(), 2u) << run.out;
        EXPECT_EQ(said[0].rfind("Usage: orvane-scenes split", 0), 0u) << run.out;
        EXPECT_EQ(said[1], "--copy copies the video as it is and takes no " + options[0]);
        EXPECT_FALSE(fs::exists(dir.file("clips")));
    }
}
