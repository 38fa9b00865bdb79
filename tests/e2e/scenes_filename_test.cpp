// orvane-scenes images and split name their files by --filename templates,
// and list names the images in its JSON list.
#include <gtest/gtest.h>

#include <regex>

#include <boost/filesystem.hpp>

#include "formats/scene_list.h"
#include "scene_videos.h"
#include "usage_checks.h"

namespace {

// Kept word for word as the program prints it: the refused cases hand these lines to
// expectRejected together with the problem, so a change of the usage text has to be made here too.
const std::string images_usage =
    "Usage: orvane-scenes images [options] <result.csv> <input folder or video> <outdir>";
const std::string split_usage = "Usage: orvane-scenes split [options] <result.csv> <video> <outdir>";
const std::string list_usage = "Usage: orvane-scenes list [options] <result.csv> <input folder or video>";

// The middle frame of each of the sample's five scenes.
const std::vector<std::string> middles = {"050", "127", "178", "213", "248"};

} // namespace

TEST(SceneFileNames, ImagesTakeATemplateAndARerunReplacesOnlyItsOwn)
{
    e2e::TempDir dir;
    const std::string out = dir.file("images");
    boost::filesystem::create_directories(out);
    // Three files stand in the folder beforehand: one foreign, one in the default naming and one
    // in the template's naming. Just the last may go when the images are written.
    dir.write("images/notes.txt", "kept");
    dir.write("images/Megamind-scene-000-01.png", "today's naming, kept");
    // The sample has scenes 0 to 4, so scene 9 with another extension is a name the run can't
    // write itself. The file vanishes only if the run removes what matches its template.
    dir.write("images/Megamind_s9_f999.jpg", "an earlier run of the template, replaced");
    // {frame:3} pads with zeros to three digits, so frame 50 becomes 050, while {scene} without a
    // width stays 0.
    const std::string names = "{name}_s{scene}_f{frame:3}";
    // With one image a scene it is the middle frame that is taken: scene 0 runs from 1 to 98, and
    // 1 + 98 / 2 = 50.
    const auto run = e2e::runScenes(
        {"images", "--count", "1", "--filename", names, e2e::sample_result, ORVANE_SAMPLE_FRAMES, out});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> expected = {"Megamind-scene-000-01.png", "notes.txt"};
    for (std::size_t scene = 0; scene < 5; ++scene)
        expected.push_back("Megamind_s" + std::to_string(scene) + "_f" + middles[scene] + ".png");
    // Sorted to compare with folderNames: "Megamind-" comes before "Megamind_", and notes.txt, put
    // in second above, belongs last.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(e2e::folderNames(out), expected);

    // The list names each scene's images where images wrote them.
    const auto listed = e2e::runScenes({"list", "--format", "json", "--images", out, "--filename", names,
                                        "-o", dir.file("scenes.json"), e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(listed.status, 0) << listed.out;
    // Read back through the program's own reader, so the check is on the values and not on how the
    // JSON is laid out.
    const auto rows = formats::readSceneList(dir.file("scenes.json"));
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t scene = 0; scene < 5; ++scene) {
        // Has to stop the test before the next line dereferences the value, which may be absent
        // from a row.
        ASSERT_TRUE(rows[scene].images) << scene;
        EXPECT_EQ(*rows[scene].images,
                  std::vector<std::string>{out + "/Megamind_s" + std::to_string(scene) + "_f" + middles[scene] + ".png"});
    }
    // Today's names, read without a template: the one file of scene 0.
    const auto plain = e2e::runScenes({"list", "--format", "json", "--images", out, "-o", dir.file("plain.json"),
                                       e2e::sample_result, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(plain.status, 0) << plain.out;
    const auto plain_rows = formats::readSceneList(dir.file("plain.json"));
    // The template's files lie in the same folder but don't fit the default naming, so they are
    // not listed here.
    EXPECT_EQ(*plain_rows[0].images, std::vector<std::string>{out + "/Megamind-scene-000-01.png"});
    // Scene 1 has no file of the default naming. Its list is there but empty, unlike a row that
    // has no images value at all.
    EXPECT_TRUE(plain_rows[1].images->empty());
}

TEST(SceneFileNames, AVideosImagesAndClipsCanNameTheirTimes)
{
    e2e::TempDir dir;
    const auto images = e2e::runScenes({"images", "--count", "1", "--format", "jpg", "--filename",
                                        "{scene:2} at {time}", e2e::sample_result, e2e::sampleVideo().path,
                                        dir.file("images")});
    ASSERT_EQ(images.status, 0) << images.out;
    const auto names = e2e::folderNames(dir.file("images"));
    ASSERT_EQ(names.size(), 5u);
    // regex_match needs the whole name to fit: the scene padded to two digits, 00 to 04, then a
    // time with dashes in place of colons and three decimals. The first two parts of the time stay
    // 00, as the sample is shorter than a minute.
    const std::regex timed("0[0-4] at 00-00-[0-9]{2}\\.[0-9]{3}\\.jpg");
    for (const auto& name : names)
        EXPECT_TRUE(std::regex_match(name, timed)) << name;

    // For a clip {frame} is the scene's first frame, here 1, 99, 155, 201 and 226, whereas for an
    // image it is the frame pictured.
    const auto clips = e2e::runScenes({"split", "--codec", "mpeg4", "--filename", "shot-{scene}-from-{frame}",
                                       e2e::sample_result, e2e::sampleVideo().path, dir.file("clips")});
    ASSERT_EQ(clips.status, 0) << clips.out;
    EXPECT_EQ(e2e::folderNames(dir.file("clips")),
              (std::vector<std::string>{"shot-0-from-1.mp4", "shot-1-from-99.mp4", "shot-2-from-155.mp4",
                                        "shot-3-from-201.mp4", "shot-4-from-226.mp4"}));
}

TEST(SceneFileNames, TemplatesThatCannotWorkAreRefusedBeforeAnyWork)
{
    e2e::TempDir dir;
    // No case may create this folder, so one look after all of them is enough.
    const std::string out = dir.file("out");
    const std::string video = e2e::sampleVideo().path;
    const std::string result = e2e::sample_result;
    struct Case {
        std::vector<std::string> arguments;
        std::string usage, problem;
    };
    // The first case gives no --count, so the default of 3 images makes "{name}-{scene}"
    // ambiguous. For split the same template would do, since a scene has one clip; there it is
    // "{name}" alone that collides.
    const Case cases[] = {
        {{"images", "--filename", "{name}-{scene}", result, video, out}, images_usage,
         "--filename \"{name}-{scene}\": \"{name}-{scene}\" would give the 3 images of a scene one name: it "
         "needs {image} or {frame}"},
        {{"images", "--filename", "{shot}", result, video, out}, images_usage,
         "--filename \"{shot}\": {shot} is no field; the fields are {name}, {scene}, {image}, {frame} and {time}"},
        {{"images", "--filename", "../{frame}", result, video, out}, images_usage,
         "--filename \"../{frame}\": a name holds no \"/\" or \"\\\": the files stay in the output folder"},
        {{"split", "--filename", "{name}", result, video, out}, split_usage,
         "--filename \"{name}\": \"{name}\" would give every clip one name: it needs {scene} or {frame}"},
        {{"split", "--filename", "{scene}-{image}", result, video, out}, split_usage,
         "--filename \"{scene}-{image}\": {image} is for the images command: a scene has one clip"},
        {{"list", "--images", out, result, video}, list_usage,
         "--images lists each scene's images in JSON: add --format json"},
        {{"list", "--filename", "{scene}", result, video}, list_usage,
         "--filename names the images that --images lists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(e2e::runScenes(c.arguments), c.usage, c.problem);
    }
    // A folder of frames has no times to name.
    const auto timed = e2e::runScenes(
        {"images", "--count", "1", "--filename", "{scene}-{time}", result, ORVANE_SAMPLE_FRAMES, out});
    // Status 2 and no usage line, unlike the cases above: the template is well formed, and it is
    // the kind of input that rules it out.
    EXPECT_EQ(timed.status, 2);
    EXPECT_EQ(timed.out, "Error: --filename's {time} needs a video's frame times, and \"" +
                             std::string(ORVANE_SAMPLE_FRAMES) + "\" is a folder of frames\n");
    EXPECT_FALSE(boost::filesystem::exists(out));
}
