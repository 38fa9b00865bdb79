// orvane-scenes report: the page of the scenes, what it holds and the files
// it is written with.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "report_pages.h"
#include "scene_videos.h"

namespace {

namespace fs = boost::filesystem;

// The order is scene by scene, then image by image. Both numbers are zero-padded, so this is also
// alphabetical order and the result can be compared with a sorted listing. Scenes count from 0 and
// images from 1: the stem "Megamind" gives "Megamind-scene-000-01.jpg" first and
// "Megamind-scene-004-03.jpg" last, 15 names in all.
std::vector<std::string> sampleImageNames(const std::string& stem)
{
    std::vector<std::string> names;
    for (int scene = 0; scene < 5; ++scene)
        for (int image = 1; image <= 3; ++image) {
            // snprintf cuts a name that does not fit and still ends it with a null, so a stem may
            // take about a hundred characters before the expected names go wrong.
            char name[128];
            std::snprintf(name, sizeof name, "%s-scene-%03d-%02d.jpg", stem.c_str(), scene, image);
            names.push_back(name);
        }
    return names;
}

} // namespace

TEST(SceneReport, APageWithTheScenesImagesBesideItAndThePlotLinkedToTheScenes)
{
    // The trace and the report both live under this folder, so it has to outlast the run and the
    // reads of the page below.
    e2e::TempDir dir;
    const std::string out = dir.file("report");
    const auto run = e2e::runScenes(
        {"report", "--trace", e2e::writeSampleTrace(dir), e2e::sample_result, ORVANE_SAMPLE_FRAMES, out});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Wrote \"" + out + "/index.html\": 5 scenes, 15 images in \"" + out + "/images\"\n");
    EXPECT_EQ(e2e::folderNames(out), (std::vector<std::string>{"images", "index.html"}));
    // The plot's name is appended last but belongs first, as 'p' comes before 's' once the shared
    // "Megamind-" is passed. Without the sort the comparison of the two ordered lists would fail
    // on order alone.
    auto names = sampleImageNames("Megamind");
    names.push_back("Megamind-plot.png");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(e2e::folderNames(out + "/images"), names);

    // The same frames as images gives (the first, middle and last of each
    // scene), scaled to 160 pixels wide.
    const auto frames = e2e::sampleFrames();
    // The index counts from 0, so frames[98] is frame 99, the keyframe that opens scene 1.
    const cv::Mat first_of_scene_1 = cv::imread(frames[98]);
    const cv::Mat thumbnail = cv::imread(out + "/images/Megamind-scene-001-01.jpg");
    // imread reports a failure by an empty image, not by an exception. Stopping here keeps resize
    // below from being called with an empty target size.
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_EQ(thumbnail.size(), cv::Size(160, 117));
    cv::Mat expected;
    cv::resize(first_of_scene_1, expected, thumbnail.size(), 0, 0, cv::INTER_AREA);
    // NORM_L1 adds up the absolute differences over pixels and channels. Divided by 160 x 117 =
    // 18720 pixels and by 3 channels, it becomes the mean difference of one channel value on the
    // scale of 0 to 255. JPEG loss stays under 4; a frame of another shot should not.
    EXPECT_LT(cv::norm(thumbnail, expected, cv::NORM_L1) / thumbnail.total() / 3, 4.0) << "another frame";

    const std::string page = e2e::readFile(out + "/index.html");
    // The width and height are part of the text searched for, so a picture that is present but has
    // no size, or another one, fails as well.
    for (const auto& name : sampleImageNames("Megamind"))
        EXPECT_NE(page.find("src=\"images/" + name + "\" width=\"160\" height=\"117\""), std::string::npos) << name;
    EXPECT_EQ(e2e::occurrences(page, "loading=\"lazy\""), 15u + 4u); // the table's, then one per classed scene
    // Scene 0 has no class, which is why it lacks the last two kinds of link and why 4 marks, not
    // 5, are expected further down.
    for (int scene = 0; scene < 5; ++scene)
        EXPECT_EQ(e2e::occurrences(page, "href=\"#scene-" + std::to_string(scene) + "\""),
                  scene == 0 ? 2u : 4u) // its band, its number, and for a classed scene its mark and class entry
            << scene;
    EXPECT_EQ(e2e::occurrences(page, "<tr id=\"scene-"), 5u);
    EXPECT_EQ(e2e::occurrences(page, "class=\"mark"), 4u);
    // A scene's class leads to the class's scenes; class 2 holds two, so it comes first.
    EXPECT_EQ(e2e::occurrences(page, "href=\"#class-2\""), 2u);
    // Positions in the text stand for the order on the page. Of the 4 classed scenes class 2 takes
    // two; classes 0 and 1 share the rest and follow by number.
    EXPECT_LT(page.find("id=\"class-2\""), page.find("id=\"class-0\""));
    EXPECT_LT(page.find("id=\"class-0\""), page.find("id=\"class-1\""));
    // Nothing from elsewhere, and no script.
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The search is for a scheme separator anywhere in the text, not just in links, so even a
    // namespace address in inline markup would fail it.
    EXPECT_EQ(page.find("://"), std::string::npos);
}

TEST(SceneReport, OneFileHoldsItsPicturesAndReplacesAnEarlierReportsOwn)
{
    e2e::TempDir dir;
    const std::string out = dir.file("report");
    const std::string trace = e2e::writeSampleTrace(dir);
    // This first run leaves pictures in the images folder. The second run needs them there to have
    // something to replace, and the folder must exist before the note can be written into it.
    ASSERT_EQ(e2e::runScenes({"report", e2e::sample_result, ORVANE_SAMPLE_FRAMES, out}).status, 0);
    const std::string other = out + "/images/notes.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the next run starts.
    std::ofstream(other) << "mine";

    const auto run = e2e::runScenes(
        {"report", "--single-file", "--count", "1", "--trace", trace, e2e::sample_result, ORVANE_SAMPLE_FRAMES, out});
    ASSERT_EQ(run.status, 0) << run.out;
    // The count in the message is of scene images: one for each of the 5 scenes. Neither the plot
    // nor the pictures repeated in the class list add to it.
    EXPECT_EQ(run.out, "Wrote \"" + out + "/index.html\": 5 scenes, 5 images inside the page\n");
    // The earlier report's pictures go; a file of another name stays.
    EXPECT_EQ(e2e::folderNames(out + "/images"), std::vector<std::string>{"notes.txt"});
    const std::string page = e2e::readFile(out + "/index.html");
    // The table holds 5 pictures with --count 1, and the 4 classed scenes show theirs once more in
    // the class list, so 9 JPEG pictures are embedded. The one PNG is the plot that --trace asks
    // for.
    EXPECT_EQ(e2e::occurrences(page, "src=\"data:image/jpeg;base64,"), 5u + 4u);
    EXPECT_EQ(e2e::occurrences(page, "src=\"data:image/png;base64,"), 1u);
    EXPECT_EQ(page.find("src=\"images/"), std::string::npos);
}

TEST(SceneReport, NamesFromTheInputsAreEscapedAndTheRunReportShown)
{
    e2e::TempDir dir;
    // The folder's name is used both as text and as part of picture addresses, which need
    // different escaping: the first turns "<" into "&lt;", the second into "%3C". The quotes
    // matter because the address stands inside a quoted attribute.
    const std::string strange = "a <b> & \"c\" 'd' #1";
    e2e::linkSampleFrames(dir.path() / strange, 12);
    // Keyframes 5 and 9 cut the 12 linked frames into the scenes 1 to 4, 5 to 8 and 9 to 12.
    const std::string result = dir.write("result.csv", "Keyframe,Class\n5,0\n9,1\n");
    // The run report's overrides, and the files of the run where a report names them.
    const std::string run_report = dir.write(
        "run.json", "{\"frames\": 12, \"skipped_files\": 0, \"keyframes\": 2, \"classes\": 2, \"seconds\": 0.5, "
                    "\"exit_status\": 0, \"stopped\": \"end of input\", \"error\": \"\", "
                    "\"pipeline\": \"<pipe>.xml\", \"settings\": \"s&t.json\", "
                    "\"settings_overrides\": [\"ProcessTracksStage.window=<9>\"]}\n");
    const std::string out = dir.file("out");
    const auto run = e2e::runScenes({"report", "--fps", "4", "--run-report", run_report, result,
                                     (dir.path() / strange).string(), out});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string page = e2e::readFile(out + "/index.html");
    // These searches would also hit tags of the page itself, so they hold only while its own
    // markup has no b element.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<pipe>"), std::string::npos);
    EXPECT_NE(page.find("Scenes of a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39; #1</h1>"), std::string::npos);
    EXPECT_NE(page.find("&lt;pipe&gt;.xml"), std::string::npos);
    EXPECT_NE(page.find("s&amp;t.json"), std::string::npos);
    EXPECT_NE(page.find("ProcessTracksStage.window=&lt;9&gt;"), std::string::npos);
    // A file name's own "#" and spaces are part of its name, not of the link.
    EXPECT_NE(page.find("src=\"images/a%20%3Cb%3E%20%26%20%22c%22%20%27d%27%20%231-scene-000-01.jpg\""),
              std::string::npos);
    // The times of a folder come from --fps.
    EXPECT_NE(page.find("4.000 frames a second (given)"), std::string::npos);
    // Twelve frames at 4 a second last 12 / 4 = 3 seconds, the time at which the last scene ends.
    EXPECT_NE(page.find("00:00:03.000"), std::string::npos);

    // A report without those fields reads too.
    const std::string plain = dir.write(
        "plain.json", "{\"frames\": 12, \"skipped_files\": 0, \"keyframes\": 2, \"classes\": 2, \"seconds\": 0.5, "
                      "\"exit_status\": 0, \"stopped\": \"end of input\", \"error\": \"\"}\n");
    // The run writes to the same folder as the one before, so the page read next is the new one.
    // The row for the overrides stays when the field is absent and says "none".
    ASSERT_EQ(e2e::runScenes({"report", "--run-report", plain, result, (dir.path() / strange).string(), out}).status,
              0);
    EXPECT_NE(e2e::readFile(out + "/index.html").find("<dt>Overrides</dt><dd>none</dd>"), std::string::npos);
}

TEST(SceneReport, InputsItCannotUseAreNamedBeforeAnyOutput)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    // The text stops after the colon, so the file opens well but is not complete JSON.
    const std::string broken = dir.write("broken.json", "{\"frames\": ");
    const std::string absent = dir.file("absent.csv");
    const std::string video = e2e::sampleVideo().path;
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string message;
    };
    // A value that is wrong in itself, such as a count of 0, ends with status 1. Input that is
    // missing, unreadable or at odds with an option ends with status 2: "25" is a good rate, but
    // the input here is a video. The message for the broken report stops after the path, leaving
    // the parser's own words open.
    const std::vector<Case> cases = {
        {{"--trace", absent}, 2, "Error: cannot open trace file \"" + absent + "\""},
        {{"--run-report", broken}, 2, "Error: run report \"" + broken + "\": "},
        {{"--count", "0"}, 1, "--count must be a whole number from 1 to 99, not \"0\""},
        {{"--fps", "25", "--single-file"}, 2, "Error: --fps is for a folder of frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        // The options of the case go between the command and its three arguments, which are the
        // same and valid in every case, so the option is the one thing wrong.
        auto words = std::vector<std::string>{"report"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {e2e::sample_result, video, out});
        const auto run = e2e::runScenes(words);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        // The cases share one output path, so a case that made the folder would fail the cases
        // after it too.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(SceneReport, TheHeaderShowsTheFilesAndOverridesOrvaneReportedForTheRun)
{
    e2e::TempDir dir;
    e2e::RunOptions options;
    // The pipeline's result file is named without a folder. Running in the temporary folder puts
    // feature-classes.csv where the second program is told to find it.
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                     ORVANE_EXAMPLES "/feature-classes.json", "-i", ORVANE_SAMPLE_FRAMES, "--set",
                                     "ProcessTracksStage.weighting=3", "--report", dir.file("run.json")},
                                    options);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string out = dir.file("out");
    const auto report = e2e::runScenes({"report", "--count", "1", "--run-report", dir.file("run.json"),
                                        dir.file("feature-classes.csv"), ORVANE_SAMPLE_FRAMES, out});
    // The page is read only after both programs have succeeded: the first supplies the run report
    // and the result, the second turns them into the header checked below.
    ASSERT_EQ(report.status, 0) << report.out;
    const std::string page = e2e::readFile(out + "/index.html");
    EXPECT_NE(page.find("<dt>Overrides</dt><dd><ul><li><code>ProcessTracksStage.weighting=3</code></li></ul></dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Pipeline</dt><dd><code>" ORVANE_EXAMPLES "/feature-classes.xml</code></dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Settings</dt><dd><code>" ORVANE_EXAMPLES "/feature-classes.json</code></dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Run</dt><dd>"), std::string::npos);
}

TEST(SceneReport, AnInterruptedReportLeavesNothingBehind)
{
    e2e::TempDir dir;
    const std::string out = dir.file("report");
    e2e::RunOptions options;
    options.signal_number = SIGINT;
    // Once the first picture is being written under its temporary name.
    options.signal_when = [&] {
        const auto names = e2e::folderNames(out + "/images");
        // The test for an empty list has to come first, as front() of an empty vector is
        // undefined. rfind with position 0 asks whether the name starts with the text; a leading
        // dot sorts before letters, so the temporary file comes first in the listing.
        return !names.empty() && names.front().rfind(".Megamind-scene-000", 0) == 0;
    };
    const auto run = e2e::runScenes({"report", e2e::sample_result, e2e::sampleVideo().path, out}, options);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_EQ(run.out, "Error: stopped by SIGINT; nothing was written\n");
    EXPECT_FALSE(fs::exists(out)) << "the folder made for the run goes too";
}
