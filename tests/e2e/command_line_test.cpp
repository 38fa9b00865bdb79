// The command-line contract and the driver's handling of its inputs.
#include <gtest/gtest.h>

#include <functional>

#include <boost/filesystem.hpp>

#include "replicas/opencv_calls.h"
#include "run_orvane.h"
#include "usage_checks.h"

using e2e::RunResult;
using e2e::TempDir;
using e2e::runOrvane;

namespace {

const std::string improper_use =
    "Error: Improper use Arguments --pipeline <link to pipeline xml> --settings <config JSON> "
    "--input <Parent directory of images>";

// The smallest working configuration: one stage, whose settings are the JSON member with the same
// name as the XML element. The tests on missing settings rely on that pairing.
const char* grey_pipeline = "<GreyscaleConvertStage/>";
const char* grey_settings =
    R"({"GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"}})";

// The members are initialised in the order they are declared, so dir has to stay first: the others
// write into it or build their paths from it. The frames folder is created empty, and each test
// that needs frames links them itself.
class DriverTest : public testing::Test {
protected:
    TempDir dir;
    std::string pipeline = dir.write("pipeline.xml", grey_pipeline);
    std::string settings = dir.write("settings.json", grey_settings);
    std::string frames = (dir.path() / "frames").string();

    void SetUp() override { boost::filesystem::create_directories(frames); }

    RunResult run() { return runOrvane({"-p", pipeline, "-s", settings, "-i", frames}); }
};

// A configuration error is status 2 and a single line on the output, so nothing else, not even a
// rate, may be printed. The names argument is the text that must appear somewhere in that line,
// such as a file name or a key.
void expectConfigError(const RunResult& result, const std::string& names)
{
    EXPECT_EQ(result.status, 2) << result.out;
    const auto out = e2e::lines(result.out);
    // Guards the reads of out[0] below. It returns only from this helper, so a caller's later
    // checks still run.
    ASSERT_EQ(out.size(), 1u) << result.out;
    EXPECT_EQ(out[0].rfind("Error: ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find(names), std::string::npos) << out[0];
}

} // namespace

TEST_F(DriverTest, RejectedCommandLinesPrintTheUsageLineAndWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // Several cases have more than one thing wrong and so fix which one is reported. With
    // --pipline the required --pipeline is missing as well, yet the unknown option is what gets
    // named. The repeated option is named in full even when its second use was the short --in.
    const Case rejected[] = {
        {{}, "missing options --pipeline, --settings, --input"},
        {{"-s", settings, "-i", frames}, "missing option --pipeline"},
        {{"-p", pipeline, "-i", frames}, "missing option --settings"},
        {{"-p", pipeline, "-s", settings}, "missing option --input"},
        {{"--pipline", pipeline, "-s", settings, "-i", frames}, "unknown option --pipline"},
        {{"--pipline=" + pipeline, "-s", settings, "-i", frames}, "unknown option --pipline"},
        {{"-p", pipeline, "-s", settings, "-i", frames, "--verbose"}, "unknown option --verbose"},
        {{"-x", "-p", pipeline, "-s", settings, "-i", frames}, "unknown option -x"},
        {{"-p", pipeline, "-s", settings, "-i", frames, "extra"}, "unexpected word \"extra\""},
        {{"-p", pipeline, "-s", settings, "-i", frames, "--", "-x"}, "unexpected word \"-x\""},
        {{"-p", pipeline, "-p", pipeline, "-s", settings, "-i", frames},
         "option --pipeline given more than once"},
        {{"-p", pipeline, "-s", settings, "-i", frames, "--in", frames},
         "option --input given more than once"},
        {{"-p", pipeline, "-s", settings, "-i"}, "option --input needs a value"},
        {{"-p", pipeline, "--settings=", "-i", frames}, "option --settings needs a value"},
        {{"--help=yes"}, "option --help takes no value"},
        // --help and --version forgive only what is missing, not a word that
        // cannot be placed.
        {{"--help", "--pipline", pipeline}, "unknown option --pipline"},
        {{"--version", "extra"}, "unexpected word \"extra\""},
        {{"-h", "-p", pipeline, "-p", pipeline}, "option --pipeline given more than once"},
    };
    for (const auto& c : rejected) {
        // The cases share one loop, so a failure would not show which of them it came from without
        // this trace.
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(runOrvane(c.arguments), improper_use, c.problem);
    }
}

TEST_F(DriverTest, HelpListsEveryOptionEvenWhenOthersAreMissing)
{
    // Covers the short and the abbreviated form, help asked for with only some of the required
    // options present, and help together with --version, where help wins.
    const std::vector<std::vector<std::string>> asking = {
        {"--help"}, {"-h"}, {"--he"}, {"-p", pipeline, "--help"}, {"--version", "-h"}};
    for (const auto& arguments : asking) {
        SCOPED_TRACE(arguments.front());
        e2e::expectHelp(runOrvane(arguments),
                        "Usage: orvane --pipeline <pipeline.xml> --settings <settings.json> "
                        "--input <folder or video>",
                        {"-p, --pipeline", "-s, --settings", "-i, --input", "--set", "-h, --help", "--version"});
    }
    // The output is searched as it is laid out, line breaks included. The last phrase below spans
    // a break, so rewrapping the help text makes the test fail even if the words stay the same.
    const auto help = runOrvane({"--help"});
    EXPECT_NE(help.out.find("a folder of frames"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("or a video file"), std::string::npos) << help.out;
    // What the number of the last line is, as the line itself cannot say.
    EXPECT_NE(help.out.find("gives the frames run divided by the seconds from the\naccepted command line"),
              std::string::npos)
        << help.out;
}

TEST_F(DriverTest, VersionIsTheProjectVersion)
{
    // As with help, the required options may be missing, wholly or in part, and the option may be
    // abbreviated.
    const std::vector<std::vector<std::string>> asking = {
        {"--version"}, {"--vers"}, {"-s", settings, "--version"}};
    for (const auto& arguments : asking)
        e2e::expectVersion(runOrvane(arguments), "orvane");
}

TEST_F(DriverTest, LongShortAttachedAndAbbreviatedFormsAreAccepted)
{
    // The same three values in each form: separate, joined with an equals sign, attached to the
    // short option, abbreviated, and in another order.
    const std::vector<std::vector<std::string>> accepted = {
        {"--pipeline", pipeline, "--settings", settings, "--input", frames},
        {"--pipeline=" + pipeline, "--settings=" + settings, "--input=" + frames},
        {"-p" + pipeline, "-s" + settings, "-i" + frames},
        {"--pipe", pipeline, "--sett=" + settings, "--in", frames},
        {"-i", frames, "-s", settings, "-p", pipeline},
    };
    for (const auto& arguments : accepted) {
        const auto result = runOrvane(arguments);
        EXPECT_EQ(result.status, 0) << result.out;
        // The frames folder is empty here, so an accepted command line ends at once with this
        // rate. Only the last line is compared, since the warning about the empty folder is
        // printed before it.
        EXPECT_EQ(e2e::lines(result.out).back(), "fps: 0s") << result.out;
    }
}

TEST_F(DriverTest, AFolderWithoutFramesSaysSo)
{
    // Subfolders are neither visited nor counted, and stray files are no
    // frames: each of these folders runs no frame, and says why.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
        {"empty", [](const std::string&) {}},
        {"only a subfolder of frames",
         [](const std::string& folder) {
             // These are good frames one level too deep. If subfolders were visited they would be
             // run, and the rate would no longer be 0s.
             e2e::linkSampleFrames(boost::filesystem::path(folder) / "nested", 3);
         }},
        {"only stray files",
         [this](const std::string& folder) {
             // The path given to write is relative to dir while folder is a full path, so only its
             // last part is used, as in "frames-2/notes.txt".
             dir.write(boost::filesystem::path(folder).filename().string() + "/notes.txt", "no frame");
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // All cases share the one temporary directory, so each gets a numbered folder of its own:
        // frames-0, frames-1 and frames-2.
        const std::string folder = dir.file("frames-" + std::to_string(n++));
        boost::filesystem::create_directories(folder);
        c.second(folder);
        const auto result = runOrvane({"-p", pipeline, "-s", settings, "-i", folder});
        EXPECT_EQ(result.status, 0);
        auto out = e2e::lines(result.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), "fps: 0s");
        out.pop_back();
        // The stray file draws a warning of its own before the one about the folder. Taking it
        // out, like the rate above, leaves the same single line to compare in all three cases.
        if (!out.empty() && out.front().rfind("Warning: skipping ", 0) == 0)
            out.erase(out.begin());
        EXPECT_EQ(out, std::vector<std::string>{"Warning: input folder \"" + folder +
                                                "\" holds no file that decodes as an image "
                                                "(subfolders are not read)"})
            << result.out;
    }
}

TEST_F(DriverTest, FramesRunAndTheRateIsPrinted)
{
    e2e::linkSampleFrames(frames, 5);
    const auto result = run();
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(e2e::lines(result.out).size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind("fps: ", 0), 0u);
    // This exact text is what a run without frames prints, so it must not appear once frames have
    // been run.
    EXPECT_NE(result.out, "fps: 0s\n");
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "s\n");
}

TEST_F(DriverTest, FilesThatAreNotImagesAreSkippedWithAWarning)
{
    e2e::linkSampleFrames(frames, 2);
    dir.write("frames/notes.txt", "not a frame");
    dir.write("frames/empty.png", "");
    const auto frame = e2e::readFile(e2e::sampleFrames()[2]);
    // The first third keeps the start of the file, so it still looks like an image and fails only
    // when the data breaks off.
    dir.write("frames/truncated.png", frame.substr(0, frame.size() / 3));
    // A damaged byte in the middle of the image data.
    std::string damaged = frame;
    // XOR with a nonzero value changes the byte whatever it held, whereas a fixed value might
    // happen to equal it.
    damaged[damaged.size() / 2] ^= 0x5a;
    dir.write("frames/damaged.png", damaged);
    // The target gone.png is never created, so the link points to nothing.
    boost::filesystem::create_symlink(dir.file("gone.png"), dir.file("frames/dangling.png"));

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    // Four warnings and the rate. The exact count is also what shows that the dangling link got no
    // line.
    ASSERT_EQ(out.size(), 5u) << result.out;
    // Frames come in name order, so the warnings do too; the dangling link
    // is no regular file and is skipped silently. libpng's own words on the
    // damaged ones stay off the screen.
    EXPECT_EQ(out[0], "Warning: skipping \"" + dir.file("frames/damaged.png") + "\": not a readable image");
    EXPECT_EQ(out[1], "Warning: skipping \"" + dir.file("frames/empty.png") + "\": not a readable image");
    EXPECT_EQ(out[2], "Warning: skipping \"" + dir.file("frames/notes.txt") + "\": not a readable image");
    EXPECT_EQ(out[3], "Warning: skipping \"" + dir.file("frames/truncated.png") + "\": not a readable image");
    EXPECT_EQ(out[4].rfind("fps: ", 0), 0u);
    // With OpenCV's own calls, imread prints libpng's errors itself.
    if (!replicas::openCvCallsChosen()) {
        EXPECT_EQ(result.err, "");
    }
}

// cv::imread throws, rather than answering with an empty image, for a header
// that declares more pixels than OpenCV will allocate; that used to abort.
TEST_F(DriverTest, FrameDeclaringTooManyPixelsIsSkippedWithAWarning)
{
    e2e::linkSampleFrames(frames, 2);
    // The header declares 100000 x 100000, or 10,000,000,000 pixels, and no pixel data follows.
    // OpenCV's default limit is 2 to the power of 30, or 1,073,741,824.
    const auto huge = dir.write("frames/frame_00001_huge.ppm", "P6\n100000 100000\n255\n");

    const auto result = run();
    // An abort ends the process by a signal, so this is checked apart from the exit status.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    EXPECT_EQ(out[0], "Warning: skipping \"" + huge + "\": not a readable image");
    EXPECT_EQ(out[1].rfind("fps: ", 0), 0u);
    // The two good frames must still have been run; skipping the bad one may not end the run
    // early.
    EXPECT_NE(out[1], "fps: 0s");
}

TEST_F(DriverTest, UnusableConfigurationEndsWithOneLineNamingIt)
{
    expectConfigError(runOrvane({"-p", dir.file("missing.xml"), "-s", settings, "-i", frames}),
                      "missing.xml");
    expectConfigError(runOrvane({"-p", pipeline, "-s", dir.file("missing.json"), "-i", frames}),
                      "missing.json");
    // A path that exists but is a folder, as opposed to the missing files above.
    expectConfigError(runOrvane({"-p", frames, "-s", settings, "-i", frames}), frames);

    // The inner element is never closed, so the closing tag does not match the element that is
    // open.
    const auto bad_xml = dir.write("bad.xml", "<Parallel>\n<GreyscaleConvertStage>\n</Parallel>");
    expectConfigError(runOrvane({"-p", bad_xml, "-s", settings, "-i", frames}), "bad.xml");

    const auto bad_json = dir.write("bad.json", "{\n\"GreyscaleConvertStage\": {\n\"input_image\" \"x\"}}");
    const auto result = runOrvane({"-p", pipeline, "-s", bad_json, "-i", frames});
    expectConfigError(result, "bad.json");
    EXPECT_NE(result.out.find("line 3"), std::string::npos) << result.out;
}

// Before the readers were guarded, each of these killed the process with a
// stack overflow.
TEST_F(DriverTest, DeeplyNestedConfigurationIsRefusedWithTheLineThatGoesTooDeep)
{
    const std::size_t depth = 100000;
    std::string deep_xml, deep_json = "{\"GreyscaleConvertStage\":";
    for (std::size_t level = 0; level < depth; ++level) {
        deep_xml += "<Parallel>";
        deep_json += "[";
    }
    const auto xml = dir.write("deep.xml", "<!-- line 1 -->\n" + deep_xml);
    const auto json = dir.write("deep.json", "// line 1\n" + deep_json);
    for (const auto& arguments : {std::vector<std::string>{"-p", xml, "-s", settings, "-i", frames},
                                  std::vector<std::string>{"-p", pipeline, "-s", json, "-i", frames}}) {
        const auto result = runOrvane(arguments);
        EXPECT_EQ(result.signal, 0);
        expectConfigError(result, "line 2: nesting deeper than");
        // The second argument is the pipeline path, which tells the two runs apart: when it is the
        // deep XML that file must be named, otherwise the deep JSON.
        EXPECT_NE(result.out.find(arguments[1] == xml ? "deep.xml" : "deep.json"), std::string::npos)
            << result.out;
    }
}

TEST_F(DriverTest, MissingSettingsNameTheMemberAndTheKey)
{
    // The file is valid JSON and has a member, but for a stage the pipeline does not use. The one
    // it does use is the one to be named.
    const auto no_member = dir.write("no_member.json", R"({"SmoothImageStage": {}})");
    expectConfigError(runOrvane({"-p", pipeline, "-s", no_member, "-i", frames}),
                      "no member \"GreyscaleConvertStage\"");

    const auto no_key = dir.write("no_key.json", R"({"GreyscaleConvertStage": {"input_image": "source"}})");
    const auto result = runOrvane({"-p", pipeline, "-s", no_key, "-i", frames});
    expectConfigError(result, "no key \"output_image\"");
    // The key alone would not tell the user where to look, so the settings file has to be named
    // too.
    EXPECT_NE(result.out.find("no_key.json"), std::string::npos);
}

TEST_F(DriverTest, CommentsInSettingsAreAllowed)
{
    // Standard JSON has no comments. Both kinds are tried, one on a line of its own and one
    // between two members.
    const auto commented = dir.write("commented.json", R"({
        // where the grey image goes
        "GreyscaleConvertStage": {"input_image": "source", /* the frame */ "output_image": "grey"}
    })");
    const auto result = runOrvane({"-p", pipeline, "-s", commented, "-i", frames});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(e2e::lines(result.out).back(), "fps: 0s") << result.out;
}

TEST_F(DriverTest, InputThatIsNoFolderIsAConfigurationError)
{
    // Two ways to be unusable: a path that does not exist, and a regular file that is neither a
    // folder nor a video.
    expectConfigError(runOrvane({"-p", pipeline, "-s", settings, "-i", dir.file("absent")}),
                      dir.file("absent"));
    expectConfigError(runOrvane({"-p", pipeline, "-s", settings, "-i", settings}), settings);
}
