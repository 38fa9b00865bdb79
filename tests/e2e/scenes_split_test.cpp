// orvane-scenes split: one clip per scene, each holding exactly its scene's
// frames, from its keyframe on.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "scene_videos.h"

namespace {

// One run of the split test: the options go before the arguments on the command line, and the
// other fields say what the clips must then be.
struct SplitCase {
    std::string name;
    e2e::SceneVideo video;
    std::vector<std::string> options;
    std::string codec;     // as ffprobe names it
    std::string extension;
    // Chooses the comparison of frames: equal pixels when true, a PSNR above 30 dB when false.
    bool lossless;
};

// GoogleTest finds this function by the namespace of its argument, so it must stay in the same
// namespace as SplitCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// The sample's scenes: first and last frame.
const std::vector<std::pair<std::size_t, std::size_t>> sample_scenes = {
    {1, 98}, {99, 154}, {155, 200}, {201, 225}, {226, 270}};

class SplitClips : public testing::TestWithParam<SplitCase> {
};

} // namespace

TEST_P(SplitClips, EachClipHoldsExactlyItsScenesFramesFromTheKeyframeOn)
{
    // The skip comes before any work, since codec and frame count below are read through ffprobe.
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing: scripts/setup-dependencies --tests installs it";
    const auto& c = GetParam();
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    std::vector<std::string> arguments = {"split"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {e2e::sample_result, c.video.path, out});
    const auto run = e2e::runScenes(arguments);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(e2e::lines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(run.out.rfind("Wrote 5 clips to \"" + out + "\"", 0), 0u) << run.out;

    const std::string stem = boost::filesystem::path(c.video.path).stem().string();
    std::vector<std::string> expected_names;
    for (int scene = 0; scene < 5; ++scene)
        expected_names.push_back(stem + "-scene-00" + std::to_string(scene) + "." + c.extension);
    // The loop below builds its paths from these names, so a mismatch ends the test here.
    ASSERT_EQ(e2e::folderNames(out), expected_names) << "no temporary file is left";

    // The frames worth decoding are the first and last of each scene and the one before its first.
    // Neighbours overlap: 98 ends scene 0 and also precedes scene 1, and the set keeps it once.
    // Frames count from 1, so the 0 that comes from scene 0 is no frame and is erased, leaving 10
    // numbers.
    std::set<std::size_t> bounds;
    for (const auto& scene : sample_scenes)
        bounds.insert({scene.first - 1, scene.first, scene.second});
    bounds.erase(0);
    const auto source = e2e::decodeFrames(c.video.path, bounds);
    // source.at() throws on a frame that was not decoded; this check stops with a clear failure
    // first.
    ASSERT_EQ(source.size(), bounds.size());

    std::size_t total = 0;
    for (std::size_t scene = 0; scene < 5; ++scene) {
        SCOPED_TRACE(expected_names[scene]);
        const std::string clip = out + "/" + expected_names[scene];
        EXPECT_EQ(e2e::probeCodec(clip), c.codec);
        const std::size_t frames = e2e::probeFrameCount(clip);
        // Both bounds belong to the scene, hence the + 1: 99 to 154 is 56 frames.
        EXPECT_EQ(frames, sample_scenes[scene].second - sample_scenes[scene].first + 1);
        total += frames;

        const auto ends = e2e::firstAndLastFrames(clip);
        EXPECT_EQ(ends.count, frames) << "every frame decodes";
        ASSERT_FALSE(ends.first.empty());
        const cv::Mat& keyframe = source.at(sample_scenes[scene].first);
        const cv::Mat& last = source.at(sample_scenes[scene].second);
        if (c.lossless) {
            // NORM_INF is the largest difference of any channel of any pixel, so 0 means that the
            // two frames are identical.
            EXPECT_EQ(cv::norm(ends.first, keyframe, cv::NORM_INF), 0);
            EXPECT_EQ(cv::norm(ends.last, last, cv::NORM_INF), 0);
        } else {
            EXPECT_GT(cv::PSNR(ends.first, keyframe), 30);
            EXPECT_GT(cv::PSNR(ends.last, last), 30);
        }
        // The frame before a cut belongs to another shot: a clip that
        // started one frame early would show it.
        if (scene > 0 && scene < 4) {
            // The limit is the same 30 dB as above, now from the other side. Scene 0 must stay
            // out, because frame 0 was erased from the bounds and at() would throw.
            EXPECT_LT(cv::PSNR(ends.first, source.at(sample_scenes[scene].first - 1)), 30);
        }
    }
    // 98 + 56 + 46 + 25 + 45 = 270, the whole video: no frame is lost or given to two clips.
    EXPECT_EQ(total, 270u);
}

// A clip keeps its frames' own times, from 0 at its first frame: the
// variable rate survives the cut.
TEST(SplitClips, AVariableFrameRateKeepsEachFramesTime)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    e2e::TempDir dir;
    const auto run = e2e::runScenes({"split", "--codec", "mpeg4", e2e::sample_result,
                                     e2e::variableRateVideo().path, dir.file("clips")});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto source = e2e::probeFrames(e2e::variableRateVideo().path);
    const auto clip = e2e::probeFrames(dir.file("clips/vfr-scene-004.mp4"));
    // 226 to 270 is 45 frames. The size must hold before the loop indexes both lists.
    ASSERT_EQ(clip.size(), 45u);
    // Index 225 is frame 226, the keyframe of scene 4. Taking its start off each source time moves
    // the scene to 0, and the 1.5 ms allow for times rounded to the clip's own time base.
    for (std::size_t k = 0; k < clip.size(); ++k)
        EXPECT_NEAR(clip[k].start, source[225 + k].start - source[225].start, 0.0015) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, SplitClips,
    testing::Values(SplitCase{"H264FromH264", e2e::h264Video(), {}, "h264", "mp4", false},
                    SplitCase{"Mpeg4FromMpeg4", e2e::sampleVideo(), {"--codec", "mpeg4"}, "mpeg4", "mp4",
                              false},
                    SplitCase{"H264FromVariableRateInMkv", e2e::variableRateVideo(),
                              {"--format", "mkv", "--quality", "23"}, "h264", "mkv", false},
                    SplitCase{"LosslessFromMpeg4", e2e::sampleVideo(), {"--codec", "ffv1"}, "ffv1", "mkv",
                              true}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });
