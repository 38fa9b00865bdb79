// A video file given as --input runs like the folder of its frames.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace {

const std::string video = ORVANE_EXAMPLES "/data/Megamind.avi";

// The parameter is the base name of an example, which picks its .xml and .json files as well as
// the .csv the run leaves behind. GoogleTest builds a new fixture for each test, so each example
// works in a temporary folder of its own.
class VideoInputTest : public testing::TestWithParam<std::string> {
protected:
    e2e::TempDir dir;

    // Runs the program inside the temporary folder, where the test then looks for the result file.
    // Only the input changes between two calls in one test, so a difference in the results can
    // come from nothing but the input.
    e2e::RunResult run(const std::string& input)
    {
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const std::string example = GetParam();
        return e2e::runOrvane({"-p", ORVANE_EXAMPLES "/" + example + ".xml", "-s",
                               ORVANE_EXAMPLES "/" + example + ".json", "-i", input},
                              options);
    }
};

} // namespace

TEST_P(VideoInputTest, GivesTheSameResultAsItsFramesInAFolder)
{
    // Both runs write their result to this one path. The first result therefore has to be read
    // into memory before the second run replaces it; read later, the folder's result would be
    // compared with itself.
    const std::string csv = dir.file(GetParam() + ".csv");
    const auto from_video = run(video);
    ASSERT_EQ(from_video.status, 0) << from_video.out;
    // A single line of output leaves no room for a warning about the video beside the usual
    // closing line.
    EXPECT_EQ(e2e::lines(from_video.out).size(), 1u) << from_video.out;
    const std::string video_result = e2e::readFile(csv);

    const auto from_folder = run(ORVANE_SAMPLE_FRAMES);
    ASSERT_EQ(from_folder.status, 0) << from_folder.out;
    EXPECT_EQ(video_result, e2e::readFile(csv));
    // Equal results could still both be wrong in the same way, so the video's result is also held
    // against the stored one.
    EXPECT_EQ(video_result, e2e::readFile(ORVANE_TEST_DATA "/" + GetParam() + ".csv"));
}

INSTANTIATE_TEST_SUITE_P(Examples, VideoInputTest,
                         testing::Values("feature-classes", "histogram-classes"));

TEST(VideoInput, AFileThatIsNoVideoEndsInOrder)
{
    e2e::TempDir dir;
    const std::string not_video = dir.write("clip.avi", "this is not a video\n");
    const std::string empty = dir.write("empty.mp4", "");
    // One file has content that is not video data, the other has no bytes at all. Both must lead
    // to the same message in spite of their video extensions.
    for (const auto& input : {not_video, empty}) {
        const auto result = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                            ORVANE_EXAMPLES "/feature-classes.json", "-i", input});
        EXPECT_EQ(result.status, 2);
        // A status alone would not show that the program ended by itself; no signal may have
        // stopped it.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.out, "Error: input \"" + input +
                                  "\" is neither a folder nor a readable video\n");
    }
}

TEST(VideoInput, AStageFailureNamesTheVideoFrame)
{
    // Equalising the colour frame itself fails on the first frame.
    e2e::TempDir dir;
    std::string text = e2e::readFile(ORVANE_EXAMPLES "/conditioning.json");
    const std::string from = R"("input_image": "smooth")";
    // The replacement below depends on this text being in the example. Were it gone, find would
    // give npos and replace would throw std::out_of_range, so the test stops here with a clearer
    // failure.
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), R"("input_image": "source")");
    const auto result = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/conditioning.xml", "-s",
                                        dir.write("settings.json", text), "-i", video});
    EXPECT_EQ(result.status, 3) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_FALSE(out.empty());
    // Only the last line is compared, as the run may print other lines before it fails.
    EXPECT_EQ(out.back(),
              "Error: Run stopped after 1 frame: stage ImageEqualisationStage failed at video frame 1");
}

// The video reader is a module loaded only for a video, found relative to
// the program's own file: in its private folder (<prefix>/lib/<triplet>/orvane)
// for a program installed in <prefix>/bin, beside the program in the build.
// The program, and the module where there is one, are copied into a folder
// of their own.
namespace {

namespace fs = boost::filesystem;

// Relative to the temporary folder. Normalising folds any ".." away: with a module folder of
// "../lib/x/orvane" this would be "prefix/lib/x/orvane/orvane-video.so". The error messages are
// compared with this text, so it has to be in the same form as the path the program prints.
const std::string installed_module =
    fs::path("prefix/bin/" ORVANE_MODULE_FOLDER "/orvane-video.so").lexically_normal().string();

// An installation in miniature within a temporary folder, which goes away with the object. Since
// the program searches relative to its own file, running the copy keeps it from finding the module
// of the build.
class CopiedProgram {
public:
    // `module` is the place of the module relative to the temporary folder; an empty string leaves
    // the module out.
    explicit CopiedProgram(const std::string& module)
    {
        fs::create_directories(dir.file("prefix/bin"));
        fs::copy_file(ORVANE_BINARY, dir.file("prefix/bin/orvane"));
        // The module's installed folder is made even when no module goes there, so a test can
        // afterwards put a file of its own in that place.
        fs::create_directories(fs::path(dir.file(installed_module)).parent_path());
        if (!module.empty())
            fs::copy_file(ORVANE_VIDEO_MODULE_FILE, dir.file(module));
    }

    e2e::RunResult runFeatureExample(const std::string& input) const
    {
        e2e::RunOptions options;
        options.program = dir.file("prefix/bin/orvane");
        options.working_directory = dir.path().string();
        return e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                               ORVANE_EXAMPLES "/feature-classes.json", "-i", input},
                              options);
    }

    // Public because the tests read results from it and add inputs or a false module. As a member
    // it is constructed before the constructor's body runs, which already needs it.
    e2e::TempDir dir;
};

class VideoModuleTest : public testing::TestWithParam<std::string> {};

} // namespace

// Each run has the module in just one of the two places, so finding it in one cannot hide a
// failure to find it in the other.
TEST_P(VideoModuleTest, AVideoRunsWhereTheModuleIsFound)
{
    const CopiedProgram program(GetParam());
    const auto result = program.runFeatureExample(video);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(e2e::readFile(program.dir.file("feature-classes.csv")),
              e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, VideoModuleTest,
                         testing::Values(installed_module, "prefix/bin/orvane-video.so"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the paths, with their slashes, dots and hyphens, cannot
                             // serve as names themselves.
                             return info.param == installed_module ? "Installed" : "BesideTheProgram";
                         });

TEST(VideoModule, WithoutItAVideoNamesWhereItWasLookedForAndFoldersStillRun)
{
    const CopiedProgram program("");
    const auto result = program.runFeatureExample(video);
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.out, "Error: the video reader is found neither at \"" +
                              program.dir.file(installed_module) + "\" nor at \"" +
                              program.dir.file("prefix/bin/orvane-video.so") + "\"\n");

    // The same copy, still without a module, now gets a folder. That it runs shows that the module
    // is not needed at start-up.
    e2e::linkSampleFrames(program.dir.file("frames"), 3);
    const auto folder_run = program.runFeatureExample(program.dir.file("frames"));
    EXPECT_EQ(folder_run.status, 0) << folder_run.out;
    EXPECT_EQ(e2e::lines(folder_run.out).back().rfind("fps: ", 0), 0u) << folder_run.out;
}

TEST(VideoModule, AFileInItsPlaceThatIsNoModuleIsNamed)
{
    const CopiedProgram program("");
    // The constructor was given no module but has made the folder, so this text file is the one
    // thing at the installed place.
    const std::string module = program.dir.write(installed_module, "not a module\n");
    const auto result = program.runFeatureExample(video);
    EXPECT_EQ(result.status, 2) << result.out;
    // Only the start of the line is fixed; the reason after the colon is left open. The file must
    // be named as unloadable rather than reported as not found.
    EXPECT_EQ(result.out.rfind("Error: the video reader \"" + module + "\" cannot be loaded: ", 0), 0u)
        << result.out;
    EXPECT_EQ(e2e::lines(result.out).size(), 1u) << result.out;
}
