// orvane-scenes answers --help and --version, for itself and for each of
// its commands, and names what is wrong with a command line it rejects.
#include <gtest/gtest.h>

#include "scene_videos.h"
#include "usage_checks.h"

namespace {

// The usage lines are written out in full, so a changed word, argument or order in the program's
// usage has to be repeated here.
const std::string program_usage = "Usage: orvane-scenes <command> [options] <arguments>";
const std::string list_usage = "Usage: orvane-scenes list [options] <result.csv> <input folder or video>";
const std::string split_usage = "Usage: orvane-scenes split [options] <result.csv> <video> <outdir>";
const std::string detect_usage = "Usage: orvane-scenes detect [options] <input folder or video>";
const std::string images_usage =
    "Usage: orvane-scenes images [options] <result.csv> <input folder or video> <outdir>";

} // namespace

TEST(ScenesUsage, HelpOfTheProgramAndOfEachCommand)
{
    // One call for help: the words after the program's name, the usage line expected, and the
    // labels of arguments and options that the help must show.
    struct Case {
        std::vector<std::string> arguments;
        std::string usage;
        std::vector<std::string> rows;
    };
    // Help is given even when the rest of the line would be rejected: "split -h a.csv" lacks two
    // arguments and still gets the help of split.
    const Case cases[] = {
        {{"--help"}, program_usage, {"<command>", "-h, --help", "--version"}},
        {{"-h"}, program_usage, {"<command>"}},
        {{"list", "--help"},
         list_usage,
         {"<result.csv>", "<input folder or video>", "-o, --output <file>", "--format <format>",
          "--fps <rate>", "-h, --help", "--version"}},
        {{"split", "-h", "a.csv"},
         split_usage,
         {"<result.csv>", "<video>", "<outdir>", "--codec <codec>", "--quality <n>",
          "--format <format>", "-h, --help", "--version"}},
        {{"detect", "--help"},
         detect_usage,
         {"<input folder or video>", "--output-dir <folder>", "-p, --pipeline <pipeline.xml>",
          "-s, --settings <settings.json>", "--set <STAGE.KEY=VALUE>", "--start <T>", "--end <T>",
          "--format <format>", "--fps <rate>", "--split[=<folder>]", "--images[=<folder>]", "--sheet[=<file>]",
          "--plot[=<file>]", "--report[=<folder>]", "--split-codec <codec>", "--split-quality <n>", "--split-format <format>",
          "--split-filename <template>", "--images-count <k>", "--images-format <format>",
          "--images-filename <template>", "--report-single-file", "--report-count <k>", "--sheet-columns <n>", "--plot-size <W>x<H>", "--plot-fps <rate>",
          "--orvane <program>",
          "-h, --help", "--version"}},
        {{"images", "--help"},
         images_usage,
         {"<result.csv>", "<input folder or video>", "<outdir>", "--count <k>", "--format <format>",
          "-h, --help", "--version"}},
    };
    for (const auto& c : cases) {
        // front() and back() need at least one word, which these cases have. A single word is
        // shown twice, as in "--help --help".
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        e2e::expectHelp(e2e::runScenes(c.arguments), c.usage, c.rows);
    }
    const auto program_help = e2e::runScenes({"--help"}).out;
    // The spaces around each name tie the match to the list of commands; without them "split" or
    // "images" could be found in running text.
    for (const char* command : {"  detect ", "  list ", "  split ", "  images "})
        EXPECT_NE(program_help.find(command), std::string::npos) << program_help;
    EXPECT_NE(e2e::runScenes({"split", "--help"}).out.find("The clips laid end to end hold the sound once."), std::string::npos);
    const auto images_help = e2e::runScenes({"images", "--help"}).out;
    // The phrase is searched for as one piece, so it must not be broken over two lines of the
    // help. It also pins the range of --count that the rejected command lines below run into.
    EXPECT_NE(images_help.find("images of each scene, 1 to 999,"), std::string::npos) << images_help;
    // The phrase is about 95 characters long and has no line break in it, so this also holds the
    // help to lines that are not wrapped at 80 columns when the output is no terminal.
    const auto list_help = e2e::runScenes({"list", "--help"}).out;
    EXPECT_NE(list_help.find("from the start of the video stream: each frame's presentation time less the "
                             "stream's start time"),
              std::string::npos)
        << list_help;
}

TEST(ScenesUsage, VersionIsTheProjectVersion)
{
    // Asked of a command, the version is still that of the program, under the name orvane-scenes.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--version"}, {"list", "--version"}})
        e2e::expectVersion(e2e::runScenes(arguments), "orvane-scenes");
}

TEST(ScenesUsage, RejectedCommandLinesPrintTheUsageLineAndWhatIsWrong)
{
    // One rejected command line. The usage is the program's as long as no known command has been
    // read, and the command's own from then on.
    struct Case {
        std::vector<std::string> arguments;
        std::string usage;
        std::string problem;
    };
    // The result and the video are real files, so a case that names them is rejected for the
    // mistake it is about and not for input that cannot be opened.
    const std::string result = e2e::sample_result;
    const std::string video = e2e::sampleVideo().path;
    // A command close to a known one gets a single suggestion: "spilt" has two letters swapped,
    // "lst" lacks one, "Images" differs in case. "cut" is near none and gets the full list. An
    // unknown command also goes before --help. The range of --quality follows the codec: 52 is too
    // high for h264, 0 too low for mpeg4, and with no codec named the range given is 0 to 100.
    const Case rejected[] = {
        {{}, program_usage, "missing argument <command>"},
        // The words after an unknown command are its own, whatever they are.
        {{"cut", "a.csv"}, program_usage, "unknown command \"cut\" (detect, list, split, images or report)"},
        {{"cut"}, program_usage, "unknown command \"cut\" (detect, list, split, images or report)"},
        {{"spilt", "a", "b", "c"}, program_usage, "unknown command \"spilt\" (did you mean \"split\"?)"},
        {{"Images", "--count", "2"}, program_usage, "unknown command \"Images\" (did you mean \"images\"?)"},
        {{"lst", "--help"}, program_usage, "unknown command \"lst\" (did you mean \"list\"?)"},
        {{"--codec", "h264"}, program_usage, "unknown option --codec"},
        {{"list"}, list_usage, "missing arguments <result.csv>, <input folder or video>"},
        {{"list", result, video, "extra"}, list_usage, "unexpected word \"extra\""},
        {{"list", "--format", "xml", result, video}, list_usage,
         "--format must be csv, json, edl, ffmpeg or chapters, not \"xml\""},
        {{"list", "--fps", "0", result, ORVANE_SAMPLE_FRAMES}, list_usage,
         "--fps must be a number above 0, not \"0\""},
        {{"list", "--fps", "fast", result, ORVANE_SAMPLE_FRAMES}, list_usage,
         "--fps must be a number above 0, not \"fast\""},
        {{"list", "--format", "chapters", result, ORVANE_SAMPLE_FRAMES}, list_usage,
         "--format chapters needs --fps for the times of the folder \"" ORVANE_SAMPLE_FRAMES "\""},
        {{"list", "--format", "ffmpeg", "--fps", "25", result, ORVANE_SAMPLE_FRAMES}, list_usage,
         "--format ffmpeg lists cuts of a video file, and \"" ORVANE_SAMPLE_FRAMES "\" is a folder of frames"},
        {{"list", "--count", "2", result, video}, list_usage, "unknown option --count"},
        {{"split", result, video}, split_usage, "missing argument <outdir>"},
        {{"split", "--codec", "vp9", result, video, "out"}, split_usage,
         "unknown codec \"vp9\" (h264, mpeg4 or ffv1)"},
        {{"split", "--codec", "h264", "--quality", "52", result, video, "out"}, split_usage,
         "--quality must be a whole number from 0 to 51 for --codec h264, not \"52\""},
        {{"split", "--codec", "mpeg4", "--quality", "0", result, video, "out"}, split_usage,
         "--quality must be a whole number from 1 to 31 for --codec mpeg4, not \"0\""},
        {{"split", "--quality", "high", result, video, "out"}, split_usage,
         "--quality must be a whole number from 0 to 100, not \"high\""},
        {{"split", "--codec", "ffv1", "--quality", "3", result, video, "out"}, split_usage,
         "--codec ffv1 is lossless and takes no --quality"},
        {{"split", "--codec", "ffv1", "--format", "mp4", result, video, "out"}, split_usage,
         "a mp4 file cannot hold lossless FFV1 video; try --format mkv"},
        {{"split", "--format", "avi", result, video, "out"}, split_usage,
         "unknown clip format \"avi\" (mp4, mkv or mov)"},
        {{"images", "--count", "0", result, video, "out"}, images_usage,
         "--count must be a whole number from 1 to 999, not \"0\""},
        {{"images", "--format", "gif", result, video, "out"}, images_usage,
         "--format must be png or jpg, not \"gif\""},
        {{"images", "-c", "3", result, video, "out"}, images_usage, "unknown option -c"},
    };
    for (const auto& c : rejected) {
        // The problem names the case, as the arguments may be empty: the first case has none, and
        // front() would be undefined on it.
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(e2e::runScenes(c.arguments), c.usage, c.problem);
    }
    // The cases name "out" without a folder, so it is looked for where the tests run. Nothing else
    // may leave an entry of that name there, or this fails.
    EXPECT_FALSE(boost::filesystem::exists("out"));
}

// Progress goes to standard error, and only when it is a terminal.
TEST(ScenesUsage, SplitAndImagesShowProgressOnATerminal)
{
    struct Case {
        std::string command;
        std::string last_state;
    };
    for (const Case& c : {Case{"split", "frames 270/270"}, Case{"images", "frames 270/270"}}) {
        SCOPED_TRACE(c.command);
        // A new folder for each command, as both commands use the names "shown" and "piped" in it.
        e2e::TempDir dir;
        e2e::RunOptions terminal;
        // Only standard error becomes a terminal, so the standard output of this run can still be
        // compared with that of the piped run.
        terminal.stderr_terminal = true;
        const auto shown = e2e::runScenes(
            {c.command, e2e::sample_result, e2e::sampleVideo().path, dir.file("shown")}, terminal);
        ASSERT_EQ(shown.status, 0) << shown.out;
        // The same command once more without a terminal. It writes to a folder of its own, so it
        // does not meet the files of the first run, and its output serves as the model for the
        // comparison below.
        const auto piped =
            e2e::runScenes({c.command, e2e::sample_result, e2e::sampleVideo().path, dir.file("piped")});
        ASSERT_EQ(piped.status, 0) << piped.out;
        // Standard error must be quite empty here: one stray progress state would end up in a log.
        EXPECT_EQ(piped.err, "");
        // The progress line ends in the final state, on a line of its own.
        const std::string unit = c.command == "split" ? "clips 5/5" : "images 15/15";
        EXPECT_NE(shown.err.find(c.last_state), std::string::npos) << shown.err;
        // A terminal turns the newline a program writes into "\r\n". Finding it straight after the
        // final count shows that nothing follows on that line and that the line was ended.
        EXPECT_NE(shown.err.find(unit + "\r\n"), std::string::npos) << shown.err;
        // Standard output is what it is without a terminal.
        std::string expected_out = piped.out;
        // The message names the output folder, the one thing in which the two runs differ, so it
        // is swapped before comparing. If the message did not hold the path, find would give npos
        // and replace would throw.
        expected_out.replace(expected_out.find(dir.file("piped")), dir.file("piped").size(), dir.file("shown"));
        EXPECT_EQ(shown.out, expected_out);
    }
}
