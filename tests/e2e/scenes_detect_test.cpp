// orvane-scenes detect: one command for what orvane, list, split, images,
// orvane-sheet and orvane-plot do one after the other, giving the same
// files byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "run_orvane.h"
#include "scene_videos.h"

namespace {

// The same two example files serve twice: exampleResult passes them to orvane as the reference
// run, and the first test compares them with the pipeline and settings that detect writes out.
const std::string examples = ORVANE_EXAMPLES;

std::string nameInFolder(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// orvane on the example's files in a folder of its own, as the README runs
// it: the result it leaves there.
std::string exampleResult(const e2e::TempDir& dir, const std::string& input, const std::string& folder)
{
    // The folder has to exist before the run, because orvane is started with it as its working
    // directory.
    boost::filesystem::create_directories(dir.file(folder));
    e2e::RunOptions options;
    // No option here says where the result goes, so it lands in the working directory. A folder
    // per reference run keeps it apart from what detect writes.
    options.working_directory = dir.file(folder);
    const auto run = e2e::runOrvane({"--pipeline", examples + "/feature-classes.xml", "--settings",
                                     examples + "/feature-classes.json", "--input", input},
                                    options);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns a string. After a failed run the path is still returned,
    // and the caller's comparison goes on with it.
    EXPECT_EQ(run.status, 0) << run.out;
    return nameInFolder(dir.file(folder), "feature-classes.csv");
}

// runOrvane starts whatever program the options name, so orvane-sheet and orvane-plot run through
// the same helper and give their status and output in the same form.
e2e::RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    e2e::RunOptions options;
    options.program = program;
    return e2e::runOrvane(arguments, options);
}

} // namespace

// Each case one detect run: CTest runs every case as a process of its own.
TEST(Detect, ResultListSheetAndPlotAreThoseOfTheSeparateCommands)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    const auto output = [&](const std::string& name) { return nameInFolder(out, name); };
    // One run asks for everything compared below. The column count, plot size and plot rate are
    // given here so that the separate commands can be given the same values; if one side changes,
    // the other has to change with it.
    const auto run = e2e::runScenes({"detect", e2e::sampleVideo().path, "--output-dir", out, "--sheet",
                                     "--sheet-columns", "2", "--plot", "--plot-size", "800x300", "--plot-fps", "24"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The reference comes from orvane itself and not from detect's output. It is then the input of
    // the separate list, sheet and plot runs, so a wrong result of detect can't hide by feeding
    // both sides.
    const std::string reference = exampleResult(dir, e2e::sampleVideo().path, "orvane");
    EXPECT_EQ(e2e::readFile(output("Megamind.csv")), e2e::readFile(reference));
    // The list goes to a file outside detect's output folder, so it neither overwrites the list
    // that detect made nor shows up in the folder check at the end.
    const std::string list = dir.file("list.csv");
    const auto listed = e2e::runScenes({"list", "-o", list, reference, e2e::sampleVideo().path});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(e2e::readFile(output("Megamind-scenes.csv")), e2e::readFile(list));

    // The built-in default is the example, written out to be edited.
    EXPECT_EQ(e2e::readFile(output("Megamind.pipeline.xml")), e2e::readFile(examples + "/feature-classes.xml"));
    EXPECT_EQ(e2e::readFile(output("Megamind.settings.json")), e2e::readFile(examples + "/feature-classes.json"));

    // Takes the reference result, the video and the 2 columns that detect was given, because the
    // pictures are compared byte for byte and another layout would differ.
    const auto sheet = runProgram(ORVANE_SHEET_BINARY,
                                  {"--columns", "2", reference, e2e::sampleVideo().path, dir.file("sheet.png")});
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    EXPECT_EQ(e2e::readFile(output("Megamind-sheet.png")), e2e::readFile(dir.file("sheet.png")));
    // The trace detect asked orvane for is kept beside the result.
    const auto plot = runProgram(ORVANE_PLOT_BINARY, {output("Megamind-trace.csv"), dir.file("plot.png"), "--result",
                                                      reference, "--size", "800x300", "--fps", "24"});
    ASSERT_EQ(plot.status, 0) << plot.out;
    EXPECT_EQ(e2e::readFile(output("Megamind-plot.png")), e2e::readFile(dir.file("plot.png")));

    // orvane's lines, then the summary with the list's first rows.
    const auto lines = e2e::lines(run.out);
    // rfind with position 0 looks for the text at the very start of the line and nowhere else, so
    // 0 means "begins with". The same idiom fails with npos for any other beginning.
    EXPECT_EQ(lines.front().rfind("fps: ", 0), 0u) << "orvane's own line comes through: " << run.out;
    // Matches one whole line, with its paths and counts. The sample has keyframes at 99, 155, 201
    // and 226, and 4 cuts make 5 scenes.
    const auto summary = std::find(lines.begin(), lines.end(),
                                   "Wrote \"" + output("Megamind.csv") + "\" (4 keyframes, 3 classes) and \"" +
                                       output("Megamind-scenes.csv") + "\" (5 scenes):");
    // Has to stop the test when the line is missing: the lines below subtract and index this
    // iterator, which is not allowed past the end.
    ASSERT_NE(summary, lines.end()) << run.out;
    // Seven lines from the summary to the end: the summary itself, one line more, and the five
    // scenes. The first scene is therefore at index 2, and the check has to come before that index
    // is used.
    ASSERT_EQ(lines.end() - summary, 7) << run.out;
    EXPECT_EQ(summary[2], e2e::lines(e2e::readFile(list))[1]);

    // detect works in a hidden folder inside the output folder, as the interruption test relies
    // on. A name that begins with a dot here would be that folder left behind after a successful
    // run.
    for (const auto& name : e2e::folderNames(out))
        EXPECT_NE(name[0], '.') << "no working file is left: " << name;
}

// A video as people film it (H.264 in MP4, B-frames between keyframes):
// the built-in default gives orvane's result on the example's files, and
// list's scenes of it.
TEST(Detect, OnAnH264VideoAsOrvaneAndList)
{
    const std::string video = e2e::h264Video().path;
    // The path is known even when the video was not made, so the file itself is looked for and the
    // case is skipped, not failed, without ffmpeg.
    if (!boost::filesystem::exists(video))
        GTEST_SKIP() << "the H.264 video is made only with ffmpeg";
    e2e::TempDir dir;
    const std::string out = dir.file("out");
    const auto run = e2e::runScenes({"detect", video, "--output-dir", out});
    ASSERT_EQ(run.status, 0) << run.out;
    // The reference run reads the same video, so both sides decode the same frames. The output
    // files take their stem from the input's name, here h264.
    const std::string reference = exampleResult(dir, video, "orvane");
    EXPECT_EQ(e2e::readFile(nameInFolder(out, "h264.csv")), e2e::readFile(reference));
    const std::string list = dir.file("list.csv");
    const auto listed = e2e::runScenes({"list", "-o", list, reference, video});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(e2e::readFile(nameInFolder(out, "h264-scenes.csv")), e2e::readFile(list));
}

TEST(Detect, ClipsAndImagesAreThoseOfSplitAndImages)
{
    e2e::TempDir dir;
    const std::string out = dir.file("out"), clips = dir.file("clips"), images = dir.file("images");
    // The images folder is attached with "=" because --images may also stand alone, as it does
    // among the refused cases. The codec and the image count are repeated in the separate split
    // and images runs below.
    const auto run = e2e::runScenes({"detect", e2e::sampleVideo().path, "--output-dir", out, "--split",
                                     "--split-codec", "mpeg4", "--images=" + out + "/stills", "--images-count", "2"});
    ASSERT_EQ(run.status, 0) << run.out;
    // Both separate commands read the result detect has just written, so a difference found below
    // comes from the cutting or the picking of images and not from other keyframes.
    const std::string result = nameInFolder(out, "Megamind.csv");
    const auto split = e2e::runScenes({"split", "--codec", "mpeg4", result, e2e::sampleVideo().path, clips});
    ASSERT_EQ(split.status, 0) << split.out;
    const auto imaged = e2e::runScenes({"images", "--count", "2", result, e2e::sampleVideo().path, images});
    ASSERT_EQ(imaged.status, 0) << imaged.out;
    std::size_t compared = 0;
    // Goes through the names the separate commands made and looks each one up on detect's side,
    // not the other way round, because detect's folder also holds its result, its list and its
    // stills.
    for (const auto& [theirs, ours] : {std::pair{clips, out}, std::pair{images, out + "/stills"}})
        for (const auto& name : e2e::folderNames(theirs)) {
            SCOPED_TRACE(name);
            EXPECT_EQ(e2e::readFile(nameInFolder(ours, name)), e2e::readFile(nameInFolder(theirs, name)));
            ++compared;
        }
    // Five clips, and two images for each of five scenes. Without this count the loop would pass
    // when the separate commands made no files at all.
    EXPECT_EQ(compared, 5u + 10u);
}

TEST(Detect, OnAFolderOfFramesAsOrvaneListAndReportWithItsRate)
{
    e2e::TempDir dir;
    // 160 frames take in the sample's cut at 99, which the check on the JSON list needs. The
    // folder's name, shots, becomes the stem of the output files.
    e2e::linkSampleFrames(dir.file("shots"), 160);
    // Frames in a folder carry no times, so the rate is given here and again to list and report.
    // The input stands between the options on purpose of nothing but the command line: options are
    // taken after it too.
    const auto run = e2e::runScenes({"detect", "--fps", "25", "--format", "json", "--output-dir", dir.file("out"),
                                     dir.file("shots"), "--report", "--report-count", "1"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string reference = exampleResult(dir, dir.file("shots"), "orvane");
    EXPECT_EQ(e2e::readFile(dir.file("out/shots.csv")), e2e::readFile(reference));
    // The rate and the format must be those of the detect run, as both change the text that is
    // compared.
    const auto listed = e2e::runScenes(
        {"list", "--fps", "25", "--format", "json", "-o", dir.file("list.json"), reference, dir.file("shots")});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(e2e::readFile(dir.file("out/shots-scenes.json")), e2e::readFile(dir.file("list.json")));
    // Looks into list's own file, which has just been compared with detect's, so one look covers
    // both and shows that they are not merely equal but hold a real cut.
    EXPECT_NE(e2e::readFile(dir.file("list.json")).find("\"first_frame\": 99"), std::string::npos)
        << "the cut at frame 99 is in the list";

    // The page is report's on the files detect keeps: the result, the trace
    // it asked orvane for and orvane's run report, which names the files as
    // they are once in place.
    const auto reported = e2e::runScenes({"report", "--fps", "25", "--count", "1", "--trace",
                                          dir.file("out/shots-trace.csv"), "--run-report",
                                          dir.file("out/shots-run-report.json"), dir.file("out/shots.csv"),
                                          dir.file("shots"), dir.file("page")});
    ASSERT_EQ(reported.status, 0) << reported.out;
    const std::string page = e2e::readFile(dir.file("out/shots-report/index.html"));
    EXPECT_EQ(page, e2e::readFile(dir.file("page/index.html")));
    // The names are compared first, so a picture that is missing or extra on either side shows;
    // the loop then compares the contents.
    const auto pictures = e2e::folderNames(dir.file("page/images"));
    EXPECT_EQ(e2e::folderNames(dir.file("out/shots-report/images")), pictures);
    for (const auto& name : pictures)
        EXPECT_EQ(e2e::readFile(dir.file("out/shots-report/images/" + name)),
                  e2e::readFile(dir.file("page/images/" + name)))
            << name;
    // The %s stands for the output folder, known only at run time. These facts are looked for in
    // the text because two equal pages could still both lack them.
    for (const char* fact : {"<dt>Pipeline</dt><dd><code>%s/shots.pipeline.xml</code>",
                             "<dt>Settings</dt><dd><code>%s/shots.settings.json</code>",
                             "<code>ProcessTracksStage.trace_file=shots-trace.csv</code>",
                             "(<code>%s/shots-run-report.json</code>)"}) {
        std::string text = fact;
        // The trace_file entry has no %s, and replacing at npos would throw std::out_of_range, so
        // the search comes first.
        if (text.find("%s") != std::string::npos)
            text.replace(text.find("%s"), 2, dir.file("out"));
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    EXPECT_NE(run.out.find("Wrote \"" + dir.file("out/shots-report/index.html") + "\": "), std::string::npos)
        << run.out;
}

TEST(Detect, RefusesWhatItCannotTakeBeforeRunningOrvane)
{
    e2e::TempDir dir;
    // Three frames are enough: the folder has to be there as an input of the right kind, and no
    // case gets as far as a result.
    e2e::linkSampleFrames(dir.file("shots"), 3);
    const std::string video = e2e::sampleVideo().path;
    struct Case {
        std::vector<std::string> words;
        // 1 is for words the command line itself can't take, 2 for a request that doesn't fit its
        // input or its settings. The number of output lines expected below follows from it.
        int status;
        std::string line;
    };
    // Most kinds of option have one case with a value just outside or of the wrong kind. In the
    // --images-filename case no count is given, so the message speaks of the default 3 images,
    // which "x{scene}" can't tell apart.
    const std::vector<Case> cases = {
        {{"--format", "xml", video}, 1, "--format must be csv or json, not \"xml\""},
        {{"--fps", "0", dir.file("shots")}, 1, "--fps must be a number above 0, not \"0\""},
        {{"--split", "--split-codec", "vp9", video}, 1, "unknown codec \"vp9\" (h264, mpeg4 or ffv1)"},
        {{"--split", "--split-copy", "--split-codec", "h264", video}, 1,
         "--split-copy copies the video as it is and takes no --split-codec"},
        {{"--split", "--split-codec", "ffv1", "--split-quality", "3", video}, 1,
         "--split-codec ffv1 is lossless and takes no --split-quality"},
        {{"--report", "--report-count", "0", video}, 1, "--report-count must be a whole number from 1 to 99, not \"0\""},
        {{"--images", "--images-count", "0", video}, 1, "--images-count must be a whole number from 1 to 999, not \"0\""},
        {{"--plot", "--plot-size", "10x10", video}, 1, "--plot-size must be from 400x240 to 8000x4000, not \"10x10\""},
        {{"--sheet", "--sheet-columns", "0", video}, 1, "--sheet-columns must be a whole number from 1 to 64, not \"0\""},
        {{"--images", "--images-filename", "x{scene}", video}, 1,
         "--images-filename \"x{scene}\": \"x{scene}\" would give the 3 images of a scene one name: it needs "
         "{image} or {frame}"},
        {{"--orvane", dir.file("none"), video}, 1, "--orvane \"" + dir.file("none") + "\" is no program that may be run"},
        {{"--bogus", video}, 1, "unknown option --bogus"},
        {{video, "more"}, 1, "unexpected word \"more\""},
        {{dir.file("shots"), "--split"}, 2, "Error: --split needs a video file, and \"" + dir.file("shots") + "\" is a folder"},
        {{"--settings", dir.write("nameless.json", R"({"WriteTagsStage": {"input_tags": "tags"}})"), video}, 2,
         "Error: the settings name no result file (WriteTagsStage.filename), so there are no keyframes to make "
         "scenes of"},
        {{"--fps", "25", video}, 2, "Error: --fps is for a folder of frames: the times of video \"" + video +
                                        "\" come from the video itself"},
    };
    for (const auto& c : cases) {
        // Each case names the same output folder. That works because a refused run must not create
        // it, which is checked at the end of each turn.
        std::vector<std::string> words{"detect", "--output-dir", dir.file("out")};
        words.insert(words.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(c.line);
        const auto run = e2e::runScenes(words);
        EXPECT_EQ(run.status, c.status) << run.out;
        const auto lines = e2e::lines(run.out);
        // Must stop the test, since back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line) << run.out;
        // With status 1 the usage line comes before the problem, so two lines; with status 2 the
        // error stands alone. Any further line, such as orvane's "fps: ", would break the count.
        EXPECT_EQ(lines.size(), c.status == 1 ? 2u : 1u) << "the usage line and the problem: " << run.out;
        EXPECT_FALSE(boost::filesystem::exists(dir.file("out"))) << "nothing was made";
    }
}

TEST(Detect, AnInterruptionStopsOrvaneAndLeavesNoResult)
{
    e2e::TempDir dir;
    // Long enough that the run is still going when the signal arrives; a run that had already
    // ended would give status 0 and a result.
    e2e::linkLoopedSampleFrames(dir.file("long"), 4000);
    // Made beforehand so that the polling below has a folder to list from its first call. It is
    // not detect's to remove, so it is still there to be listed after the run.
    boost::filesystem::create_directories(dir.file("out"));
    e2e::RunOptions options;
    options.signal_number = SIGINT;
    // Once orvane has written the result at the first keyframe, in the
    // hidden folder it runs in, it is surely watching for the signal.
    options.signal_when = [&] {
        // The hidden folder's name isn't known here, so each entry of the output folder is tried
        // for the result file inside it.
        for (const auto& name : e2e::folderNames(dir.file("out")))
            if (boost::filesystem::exists(dir.file("out/" + name + "/feature-classes.csv")))
                return true;
        return false;
    };
    const auto run = e2e::runScenes({"detect", "--output-dir", dir.file("out"), dir.file("long")}, options);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_NE(run.out.find("Error: Run interrupted by SIGINT"), std::string::npos) << run.out;
    EXPECT_TRUE(e2e::folderNames(dir.file("out")).empty()) << "no result, no working folder";
}

TEST(Detect, SetRunsAsAnEditedSettingsFileAndABadOneIsOrvanesLine)
{
    e2e::TempDir dir;
    // Frames 81 to 120 hold the cut at 99, their 19th, which a shorter
    // window finds.
    e2e::linkSampleFrames(dir.file("cut"), 40, 80);
    // The edit is made on the text of the example settings, the same as the built-in default that
    // the --set run starts from, so the two runs differ in nothing but how the value reaches them.
    std::string json = e2e::readFile(examples + "/feature-classes.json");
    // The trailing comma belongs to the search text, so that 20 can't match the start of a longer
    // number such as 200.
    const std::string tracks = "\"filter_buffer_size\": 20,";
    // Checked first because replace at npos would throw; it also tells the maintainer that the
    // example's value has changed and this test must follow.
    ASSERT_NE(json.find(tracks), std::string::npos);
    json.replace(json.find(tracks), tracks.size(), "\"filter_buffer_size\": 10,");
    const auto edited = e2e::runScenes({"detect", "--output-dir", dir.file("edited"), "--settings",
                                        dir.write("edited.json", json), dir.file("cut")});
    ASSERT_EQ(edited.status, 0) << edited.out;
    const auto set = e2e::runScenes({"detect", "--output-dir", dir.file("set"), "--set",
                                     "ProcessTracksStage.filter_buffer_size=10", dir.file("cut")});
    ASSERT_EQ(set.status, 0) << set.out;
    const std::string result = e2e::readFile(dir.file("edited/cut.csv"));
    // The newline and the comma pin 19 as a whole first column, so 119 or 190 can't match. Frame
    // 99 of the sample is frame 99 - 80 = 19 of this folder.
    EXPECT_NE(result.find("\n19,"), std::string::npos) << result;
    EXPECT_EQ(e2e::readFile(dir.file("set/cut.csv")), result);
    EXPECT_EQ(e2e::readFile(dir.file("set/cut-scenes.csv")), e2e::readFile(dir.file("edited/cut-scenes.csv")));

    // The key is misspelt on purpose, to draw the suggestion in the message.
    const auto refused = e2e::runScenes(
        {"detect", "--output-dir", dir.file("refused"), "--set", "ProcessTracksStage.weigting=3", dir.file("cut")});
    EXPECT_EQ(refused.status, 2);
    // The whole output is compared, newline included, so no usage line and no other message may
    // come with it.
    EXPECT_EQ(refused.out, "Error: --set \"ProcessTracksStage.weigting=3\": the stage \"ProcessTracksStage\" has no "
                           "key \"weigting\" (did you mean \"weighting\"?)\n");
    EXPECT_FALSE(boost::filesystem::exists(dir.file("refused"))) << "the folder made for the run goes again";
}
