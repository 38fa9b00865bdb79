// A program run again into the folder of an earlier run: the files of its
// own naming are replaced as a set, what a killed run left under its
// temporary names goes, and every other file stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <opencv2/videoio.hpp>

#include "scene_videos.h"

namespace {

// The content marks who wrote a file: if it still reads the same after the run, the program left
// that file alone.
void writeEach(const e2e::TempDir& dir, const std::string& folder, const std::vector<std::string>& names,
               const std::string& content)
{
    for (const auto& name : names)
        dir.write(folder + "/" + name, content);
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names the sample's five scenes get.
std::vector<std::string> sampleSceneNames(const std::string& suffix_format)
{
    std::vector<std::string> names;
    for (int scene = 0; scene < 5; ++scene) {
        char name[64];
        // The format must hold exactly one integer conversion: "Megamind-scene-%03d.mp4" with
        // scene 4 gives "Megamind-scene-004.mp4".
        std::snprintf(name, sizeof name, suffix_format.c_str(), scene);
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(Reruns, ASplitReplacesTheClipsOfAnEarlierRunAndWhatAKilledRunLeft)
{
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    // Killed outright while it writes its first clip.
    e2e::RunOptions killing;
    killing.signal_number = SIGKILL;
    killing.signal_when = [&] {
        const auto names = e2e::folderNames(out);
        return !names.empty() && names.front().rfind(".Megamind-scene-000.mp4.", 0) == 0;
    };
    const auto killed = e2e::runScenes({"split", e2e::sample_result, e2e::sampleVideo().path, out}, killing);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
    ASSERT_EQ(e2e::folderNames(out).size(), 1u) << "the killed run left its temporary clip";

    // An earlier run of the same input with more scenes, in two formats.
    writeEach(dir, "clips", {"Megamind-scene-005.mp4", "Megamind-scene-006.mp4", "Megamind-scene-012.mkv"},
              "earlier clip");
    // Each name comes close to a clip's without being one: another input's clip, an image with a
    // second number, a dot name that ends in "backup", and a scene number of two digits instead of
    // three.
    const std::vector<std::string> others = {"notes.txt", "Other-scene-001.mp4", "Megamind-scene-001-01.png",
                                             ".Megamind-scene-000.mp4.backup", "Megamind-scene-01.mp4"};
    writeEach(dir, "clips", others, "theirs");

    const auto run =
        e2e::runScenes({"split", "--codec", "mpeg4", e2e::sample_result, e2e::sampleVideo().path, out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("Wrote 5 clips", 0), 0u) << run.out;
    // The five scenes are numbered 000 to 004, so the earlier clips 005, 006 and 012 have to go,
    // the last one even though it is an mkv and this run writes mp4.
    auto expected = sampleSceneNames("Megamind-scene-%03d.mp4");
    expected.insert(expected.end(), others.begin(), others.end());
    // Comparing the whole folder checks in one step that the outdated names are gone and that no
    // other file was added or lost.
    EXPECT_EQ(e2e::folderNames(out), sorted(expected));
    for (const auto& other : others)
        EXPECT_EQ(e2e::readFile(out + "/" + other), "theirs") << other;
}

TEST(Reruns, ImagesReplaceTheImagesOfAnEarlierRunOfTheSameInput)
{
    e2e::TempDir dir;
    const std::string out = dir.file("images");
    // Three kinds of earlier image: one of a sixth scene, a fourth image in another format, and
    // one whose name this run writes again.
    writeEach(dir, "images",
              {"Megamind-scene-005-01.png", "Megamind-scene-002-04.jpg", "Megamind-scene-000-01.png"},
              "earlier image");
    // What a run killed outright leaves.
    writeEach(dir, "images", {".Megamind-scene-001-02.png.orvane-Ab12Cd"}, "half an image");
    // A clip of the same input is among them, since a run that writes images has to leave clips
    // alone.
    const std::vector<std::string> others = {"notes.txt", "Megamind-scene-003.mp4", "Other-scene-000-01.png"};
    writeEach(dir, "images", others, "theirs");

    const auto run = e2e::runScenes({"images", e2e::sample_result, ORVANE_SAMPLE_FRAMES, out});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> expected = others;
    // Five scenes with three images each give 15 names, 18 with the three other files.
    for (const char* image : {"01", "02", "03"})
        for (const auto& name : sampleSceneNames(std::string("Megamind-scene-%03d-") + image + ".png"))
            expected.push_back(name);
    EXPECT_EQ(e2e::folderNames(out), sorted(expected));
    // This name exists before and after the run, so only its content shows that it was replaced.
    EXPECT_NE(e2e::readFile(out + "/Megamind-scene-000-01.png"), "earlier image");
    for (const auto& other : others)
        EXPECT_EQ(e2e::readFile(out + "/" + other), "theirs") << other;
}

TEST(Reruns, ExtractedFramesReplaceThoseOfAnEarlierVideo)
{
    e2e::TempDir dir;
    cv::VideoWriter writer(dir.file("clip.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(64, 48));
    // Without a working encoder the writes below would do nothing, and the failure would only show
    // up later, in the extraction.
    ASSERT_TRUE(writer.isOpened());
    for (int shade : {40, 120, 200})
        writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(shade)));
    // Closes the file, so that the program reads a complete AVI.
    writer.release();
    // The frames of a longer video, and what a run killed outright left.
    writeEach(dir, "frames", {"frame_00001.png", "frame_00004.png", "frame_00270.png", "frame_100000.png"},
              "earlier frame");
    writeEach(dir, "frames", {".frame_00002.png.orvane-Ab12Cd"}, "half a frame");
    // frame_1.png has too few digits and frame_00005.jpg another ending, so both stay, while
    // frame_100000.png above, with its six digits, counts as an extracted frame and goes.
    const std::vector<std::string> others = {"frame_1.png", "notes.txt", "frame_00005.jpg"};
    writeEach(dir, "frames", others, "theirs");

    e2e::RunOptions options;
    options.program = ORVANE_EXTRACT_FRAMES_BINARY;
    const auto run = e2e::runOrvane({dir.file("clip.avi"), dir.file("frames")}, options);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "3 frames written to " + dir.file("frames") + "\n");
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"frame_00001.png", "frame_00002.png", "frame_00003.png"});
    EXPECT_EQ(e2e::folderNames(dir.file("frames")), sorted(expected));
    EXPECT_NE(e2e::readFile(dir.file("frames/frame_00001.png")), "earlier frame");
}
