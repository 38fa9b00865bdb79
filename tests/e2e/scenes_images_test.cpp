// orvane-scenes images: the first, middle and last frame of each scene, or
// as many as asked, spread evenly.
#include <gtest/gtest.h>

#include <set>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/png_writer.h"
#include "replicas/opencv_calls.h"
#include "scene_videos.h"

namespace {

// The sample's scenes: first and last frame.
const std::vector<std::pair<std::size_t, std::size_t>> sample_scenes = {
    {1, 98}, {99, 154}, {155, 200}, {201, 225}, {226, 270}};

// Repeats the default naming, with scenes counted from 0 in three digits and images from 1 in two:
// scene 0, image 1 gives Megamind-scene-000-01.png.
std::string imageName(const std::string& stem, std::size_t scene, std::size_t image, const std::string& ext)
{
    char name[128];
    // snprintf cuts off what doesn't fit in 128 characters, so a much longer stem would give a
    // shortened name and a failed comparison, not an overrun.
    std::snprintf(name, sizeof name, "%s-scene-%03zu-%02zu.%s", stem.c_str(), scene, image, ext.c_str());
    return name;
}

} // namespace

TEST(SceneImages, FirstMiddleAndLastFrameOfEachSceneFromAFolder)
{
    e2e::TempDir dir;
    const std::string out = dir.file("images");
    const auto run = e2e::runScenes({"images", e2e::sample_result, ORVANE_SAMPLE_FRAMES, out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Wrote 15 images of 5 scenes to \"" + out + "\"\n");

    // The frames are numbered from 1 but this vector from 0, which is why frame n is read as
    // frames[n - 1] below.
    const auto frames = e2e::sampleFrames();
    std::vector<std::string> expected_names;
    for (std::size_t scene = 0; scene < 5; ++scene) {
        // For scene 1, frames 99 to 154, the middle is 99 + 56 / 2 = 127.
        const auto [first, last] = sample_scenes[scene];
        // Scene 0's middle is frame 50 of 1..98: (98 - 1) / 2 rounded up.
        const std::size_t claimed[3] = {first, first + (last - first + 1) / 2, last};
        for (std::size_t image = 0; image < 3; ++image) {
            const auto name = imageName("Megamind", scene, image + 1, "png");
            expected_names.push_back(name);
            SCOPED_TRACE(name);
            const cv::Mat written = cv::imread(out + "/" + name);
            const cv::Mat frame = cv::imread(frames[claimed[image] - 1]);
            // imread gives an empty image when a file is missing or can't be read; the test stops
            // here, with the name from the trace.
            ASSERT_FALSE(written.empty());
            // The largest difference of any pixel value must be 0. This compares pictures and not
            // bytes, so the PNG files may be packed differently.
            EXPECT_EQ(cv::norm(written, frame, cv::NORM_INF), 0);
        }
    }
    // Scenes and images were added in rising order and the numbers are padded with zeros, so the
    // expected names are already sorted.
    EXPECT_EQ(e2e::folderNames(out), expected_names);
}

TEST(SceneImages, FromAVideoAsManyAsAskedInTheFormatAsked)
{
    e2e::TempDir dir;
    const std::string out = dir.file("images");
    const auto run =
        e2e::runScenes({"images", "--count", "5", "--format", "jpg", e2e::sample_result,
                        e2e::sampleVideo().path, out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Wrote 25 images of 5 scenes to \"" + out + "\"\n");

    // A map, so that going through it gives the names in sorted order, ready to be compared with
    // the folder's.
    std::map<std::string, std::size_t> claimed; // image name -> frame
    for (std::size_t scene = 0; scene < 5; ++scene) {
        const auto [first, last] = sample_scenes[scene];
        for (std::size_t k = 0; k < 5; ++k) {
            // Spread evenly: first + k (L - 1) / 4, to the nearest frame.
            const double at = static_cast<double>(first) + k * static_cast<double>(last - first) / 4.0;
            // Adding 0.5 before the cast drops the fraction rounds to the nearest frame. Scene 0
            // gives 1, 25.25, 49.5, 73.75 and 98, so frames 1, 25, 50, 74 and 98; its third is the
            // middle that three images would give.
            claimed[imageName("Megamind", scene, k + 1, "jpg")] = static_cast<std::size_t>(at + 0.5);
        }
    }
    std::set<std::size_t> wanted;
    std::vector<std::string> expected_names;
    for (const auto& entry : claimed) {
        expected_names.push_back(entry.first);
        wanted.insert(entry.second);
        // The neighbours are wanted for the comparison below. For frames 1 and 270 this asks for 0
        // and 271, which the video doesn't have; the count checks leave those out.
        wanted.insert(entry.second - 1);
        wanted.insert(entry.second + 1);
    }
    EXPECT_EQ(e2e::folderNames(out), expected_names);
    const auto frames = e2e::decodeFrames(e2e::sampleVideo().path, wanted);
    for (const auto& entry : claimed) {
        SCOPED_TRACE(entry.first);
        const cv::Mat written = cv::imread(out + "/" + entry.first);
        ASSERT_FALSE(written.empty());
        // JPEG loses detail, so the pixels can't be compared for equality. PSNR grows as two
        // pictures come closer.
        const double own = cv::PSNR(written, frames.at(entry.second));
        EXPECT_GT(own, 30);
        // It is closer to the frame it claims than to either neighbour.
        if (frames.count(entry.second - 1)) {
            // A fixed limit alone wouldn't notice an image taken one frame off, as neighbouring
            // frames of a scene can be much alike.
            EXPECT_GT(own, cv::PSNR(written, frames.at(entry.second - 1)));
        }
        // The last scene's last image is frame 270, which has no frame after it to compare with.
        if (frames.count(entry.second + 1)) {
            EXPECT_GT(own, cv::PSNR(written, frames.at(entry.second + 1)));
        }
    }
}

TEST(SceneImages, AShortSceneGivesEachOfItsFramesOnce)
{
    e2e::TempDir dir;
    // Keyframes 3 and 5 in 6 frames cut them into 1 to 2, 3 to 4 and 5 to 6, each shorter than the
    // 4 images asked for.
    const auto result = dir.write("short.csv", "Keyframe,Class\n3,0\n5,1\n");
    const std::string out = dir.file("images");
    e2e::linkSampleFrames(dir.file("frames"), 6);
    const auto run = e2e::runScenes({"images", "--count", "4", result, dir.file("frames"), out});
    ASSERT_EQ(run.status, 0) << run.out;
    // Scenes of 2, 2 and 2 frames: two images each.
    EXPECT_EQ(e2e::folderNames(out),
              (std::vector<std::string>{"frames-scene-000-01.png", "frames-scene-000-02.png",
                                        "frames-scene-001-01.png", "frames-scene-001-02.png",
                                        "frames-scene-002-01.png", "frames-scene-002-02.png"}));
    const auto frames = e2e::sampleFrames();
    // The second image of scene 1 is frame 4, at index 3. The names alone wouldn't show a frame
    // that was given twice.
    EXPECT_EQ(cv::norm(cv::imread(out + "/frames-scene-001-02.png"), cv::imread(frames[3]), cv::NORM_INF), 0);
}

// Frames that libpng warns of give their images with nothing on standard
// error: the warning is said once, as the folder is read.
TEST(SceneImages, FramesLibpngWarnsOfSayItOnceOnStandardOutput)
{
    // Which calls read the images is chosen outside this test, and the expectations below hold for
    // one choice only.
    if (replicas::openCvCallsChosen())
        GTEST_SKIP() << "OpenCV's own calls leave libpng's warnings to imread, which prints them on standard error";
    e2e::TempDir dir;
    // One keyframe at 3 in four frames gives scenes 1 to 2 and 3 to 4, so with two images a scene
    // all four frames are written.
    const auto result = dir.write("short.csv", "Keyframe,Class\n3,0\n");
    const auto frames = e2e::sampleFrames();
    // All four frames get the bad profile, so a warning given per frame, or again when the images
    // are written, would show up more than once.
    for (std::size_t k = 0; k < 4; ++k)
        dir.write("frames/" + boost::filesystem::path(frames[k]).filename().string(),
                  testutil::withBadColourProfile(e2e::readFile(frames[k])));
    const std::string out = dir.file("images");
    const auto run = e2e::runScenes({"images", "--count", "2", result, dir.file("frames"), out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const std::size_t said = run.out.find("libpng: iCCP: ");
    EXPECT_NE(said, std::string::npos) << run.out;
    // Searches on from just after the first find. The text "libpng" without the rest also catches
    // a second warning of another kind.
    EXPECT_EQ(run.out.find("libpng", said + 1), std::string::npos) << run.out;
    // The written image is compared with the sample's own frame, so the bad profile must not
    // change the pixels either.
    EXPECT_EQ(cv::norm(cv::imread(out + "/frames-scene-001-02.png"), cv::imread(frames[3]), cv::NORM_INF), 0);
}

// A video marked to be shown turned (as phones mark what they film) gives
// its images upright, as orvane's frames are, and its clips keep the mark.
TEST(SceneImages, ATurnedVideoGivesUprightImagesAndClipsShownTurned)
{
    const std::string turned = ORVANE_TEST_VIDEOS "/rotated-90.mp4";
    if (!boost::filesystem::exists(turned))
        GTEST_SKIP() << turned << " was not made (no ffmpeg)";
    e2e::TempDir dir;
    const std::string out = dir.file("images");
    // The sample's result is used on another video, so its keyframes have to fit: the turned video
    // has the same 270 frames, as checked below.
    const auto run = e2e::runScenes({"images", "--count", "1", e2e::sample_result, turned, out});
    ASSERT_EQ(run.status, 0) << run.out;
    // As FFmpeg's own command line shows the frames.
    const auto frames = e2e::ffmpegFrames(turned, dir.file("ffmpeg"));
    // Stops the test on any other number, before the loop indexes this vector by the sample's
    // frame numbers.
    ASSERT_EQ(frames.size(), 270u);
    for (std::size_t scene = 0; scene < 5; ++scene) {
        const auto [first, last] = sample_scenes[scene];
        const auto name = imageName("rotated-90", scene, 1, "png");
        SCOPED_TRACE(name);
        const cv::Mat written = cv::imread(out + "/" + name);
        // cv::Size takes the width first, so this is 528 wide and 720 high: the upright shape, not
        // that of the frames as stored.
        ASSERT_EQ(written.size(), cv::Size(528, 720));
        // The middle again by the rule of the first test, less 1 for the index: scene 0 gives 1 +
        // 49 - 1 = 49, the place of frame 50.
        const cv::Mat middle = cv::imread(frames[first + (last - first + 1) / 2 - 1]);
        EXPECT_EQ(cv::norm(written, middle, cv::NORM_INF), 0);
    }

    const std::string clips = dir.file("clips");
    const auto split = e2e::runScenes({"split", e2e::sample_result, turned, clips});
    ASSERT_EQ(split.status, 0) << split.out;
    // Decodes the clip to see it as a player would show it; the size has to be the turned one here
    // too.
    const auto ends = e2e::firstAndLastFrames(clips + "/rotated-90-scene-002.mp4");
    EXPECT_EQ(ends.first.size(), cv::Size(528, 720));
    // Scene 2 begins at keyframe 155.
    EXPECT_GT(cv::PSNR(ends.first, e2e::decodeFrames(turned, {155}).at(155)), 30);
}

// "jpeg" is what many call the format; it is taken for jpg, files and names alike.
TEST(SceneImages, JpegIsTakenForJpg)
{
    e2e::TempDir dir;
    // Holds name and bytes joined in one string for each file, so a single comparison of two lists
    // covers both.
    std::map<std::string, std::vector<std::string>> written;
    for (const std::string format : {"jpg", "jpeg"}) {
        const std::string out = dir.file(format);
        const auto run = e2e::runScenes(
            {"images", "--count", "1", "--format", format, e2e::sample_result, e2e::sampleVideo().path, out});
        ASSERT_EQ(run.status, 0) << run.out;
        for (const auto& name : e2e::folderNames(out))
            written[format].push_back(name + ":" + e2e::readFile(out + "/" + name));
    }
    // Equal lists mean that the files asked for as jpeg also bear the ending jpg.
    EXPECT_EQ(written["jpeg"], written["jpg"]);
    // Two empty lists would be equal as well, so the number of files is checked, and before
    // front() is used.
    ASSERT_EQ(written["jpg"].size(), 5u);
    EXPECT_EQ(written["jpg"].front().rfind(imageName("Megamind", 0, 1, "jpg") + ":", 0), 0u);
}
