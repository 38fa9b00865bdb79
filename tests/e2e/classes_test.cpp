// The classification examples run end to end on the sample clip.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include "pipeline/config_files.h"
#include "run_orvane.h"

namespace fs = boost::filesystem;
using e2e::RunResult;
using e2e::TempDir;

namespace {

const std::string examples = ORVANE_EXAMPLES;
const std::string test_data = ORVANE_TEST_DATA;

std::string examplePipeline(const std::string& example)
{
    return examples + "/" + example + ".xml";
}

std::string exampleSettings(const std::string& example)
{
    return examples + "/" + example + ".json";
}

// The example's settings with the CSV written to `csv` instead.
std::string settingsWritingTo(const TempDir& dir, const std::string& example, const std::string& csv)
{
    std::string text = e2e::readFile(exampleSettings(example));
    // The match is on the exact spelling, including the one space after the colon, so reformatting
    // the example's JSON breaks it.
    const std::string own_name = "\"filename\": \"" + example + ".csv\"";
    // Without a match replace_all changes nothing, and the run would quietly write to the
    // example's own file. ASSERT cannot be used here, as the function returns a value.
    EXPECT_NE(text.find(own_name), std::string::npos);
    boost::algorithm::replace_all(text, own_name, "\"filename\": \"" + csv + "\"");
    return dir.write(example + "-elsewhere.json", text);
}

// The example's settings name the CSV without a folder, so the result lands in the working
// directory, which is where the tests look for it.
RunResult runExample(const std::string& example, const std::string& frames,
                     const std::string& working_directory, const std::string& settings = "",
                     const std::map<std::string, std::string>& environment = {})
{
    e2e::RunOptions options;
    options.working_directory = working_directory;
    options.environment = environment;
    return e2e::runOrvane({"-p", examplePipeline(example), "-s",
                           settings.empty() ? exampleSettings(example) : settings, "-i", frames},
                          options);
}

std::uint64_t filterBufferSize(const std::string& example)
{
    const auto settings = pipeline::readSettingsFile(exampleSettings(example));
    return settings->get_child("ProcessTracksStage").get<std::uint64_t>("filter_buffer_size");
}

// What any result must show: the header, keyframes in order and at least
// one gate window apart, and classes numbered as they first appear.
void expectSoundResult(const std::string& csv, std::uint64_t filter_buffer_size)
{
    const auto rows = e2e::lines(csv);
    // ASSERT leaves only this function, not the calling test; it keeps rows[0] from being read out
    // of an empty list.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Keyframe,Class");
    std::uint64_t previous = 0;
    std::set<std::uint64_t> classes;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        std::uint64_t keyframe = 0, class_id = 0;
        char comma = 0;
        std::istringstream row(rows[k]);
        ASSERT_TRUE(row >> keyframe >> comma >> class_id) << rows[k];
        EXPECT_EQ(comma, ',');
        // With previous starting at 0, a buffer size of 10 asks for a first keyframe of at least
        // 11 and, after one at 11, a next one of at least 22. Repeated or falling keyframes fail
        // the same comparison.
        EXPECT_GE(keyframe, previous + filter_buffer_size + 1) << rows[k];
        // A new class must take the next free number, which is the count of classes seen so far.
        // Classes 0, 1, 0, 2 pass against counts 0, 1, 2, 2. The insert has to come after this
        // check, or a first class of 1 would pass.
        EXPECT_LE(class_id, classes.size()) << rows[k];
        classes.insert(class_id);
        previous = keyframe;
    }
}

// The parameter is the example's base name. googletest builds a new fixture for each test, so each
// gets its own directory.
class ExampleTest : public testing::TestWithParam<std::string> {
protected:
    TempDir dir;
};

} // namespace

TEST_P(ExampleTest, SampleClipGivesTheStoredClasses)
{
    const std::string example = GetParam();
    const auto result = runExample(example, ORVANE_SAMPLE_FRAMES, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 1u) << result.out;
    // rfind from position 0 can match only at the start, so this is a prefix test. The rate varies
    // between runs and is not compared.
    EXPECT_EQ(out[0].rfind("fps: ", 0), 0u);

    const std::string csv = e2e::readFile(dir.file(example + ".csv"));
    EXPECT_EQ(csv, e2e::readFile(test_data + "/" + example + ".csv"));
    expectSoundResult(csv, filterBufferSize(example));
    EXPECT_GT(e2e::lines(csv).size(), 2u) << "the sample clip has more than one shot";
}

// OpenCV's own calls in place of the copies of them give the same result:
// the copies are exact.
TEST_P(ExampleTest, OpenCvsOwnCallsGiveTheStoredClassesToo)
{
    const std::string example = GetParam();
    // The environment variable is the one difference from the run in the test above, so a failure
    // here alone points to the calls it switches.
    const auto result = runExample(example, ORVANE_SAMPLE_FRAMES, dir.path().string(), "",
                                   {{"ORVANE_OPENCV_CALLS", "1"}});
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 1u) << result.out;
    EXPECT_EQ(out[0].rfind("fps: ", 0), 0u);
    EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")), e2e::readFile(test_data + "/" + example + ".csv"));
}

TEST_P(ExampleTest, UnpaddedFrameNamesAreTakenInTheSameOrder)
{
    const std::string example = GetParam();
    const auto frames = e2e::sampleFrames();
    const fs::path unpadded = dir.path() / "unpadded";
    fs::create_directories(unpadded);
    // The links are named frame_1.png, frame_2.png and so on. Sorted as plain text, frame_10 would
    // come before frame_2 and the keyframes would move, so the stored result comes out only if the
    // numbers decide the order.
    for (std::size_t k = 0; k < frames.size(); ++k)
        fs::create_symlink(frames[k], unpadded / ("frame_" + std::to_string(k + 1) + ".png"));

    const auto result = runExample(example, unpadded.string(), dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")),
              e2e::readFile(test_data + "/" + example + ".csv"));
}

// Files that are no frames, at the start, among the frames and at the end,
// some side by side: the frames are decoded ahead of the run on several
// threads, and the result and the warnings still come as frame by frame.
TEST_P(ExampleTest, FilesThatAreNoFramesAmongTheClipLeaveTheResultAsItWas)
{
    const std::string example = GetParam();
    const fs::path frames = dir.path() / "frames";
    e2e::linkSampleFrames(frames, 0);
    // Listed in the order the run meets them, because warning k is compared with stray k below. A
    // new name has to go in at its sorted place.
    const std::vector<std::string> strays = {"frame_00000.txt", "frame_00001b.png", "frame_00100b.png",
                                             "frame_00100c.txt", "frame_00212b.png", "frame_99999.png"};
    for (const auto& name : strays)
        dir.write("frames/" + name, name == "frame_00212b.png" ? "\x89PNG\r\n" : "");

    const auto result = runExample(example, frames.string(), dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), strays.size() + 1) << result.out;
    for (std::size_t k = 0; k < strays.size(); ++k)
        EXPECT_EQ(out[k], "Warning: skipping \"" + (frames / strays[k]).string() + "\": not a readable image");
    EXPECT_EQ(out.back().rfind("fps: ", 0), 0u);
    EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")),
              e2e::readFile(test_data + "/" + example + ".csv"));
}

// A result that passes the check before the first frame and then fails at
// every write, as on a full disk: /dev/full refuses every write so.
TEST_P(ExampleTest, AnUnwritableResultIsReportedAtEveryKeyframeAndEndsWithStatus4)
{
    const std::string example = GetParam();
    const std::string csv = "/dev/full";
    // Makes sure the device exists before the run, as the expected errors depend on it. The same
    // check after the run shows that the program did not replace it with a regular file.
    ASSERT_EQ(fs::status(csv).type(), fs::character_file);
    const auto result = runExample(example, ORVANE_SAMPLE_FRAMES, dir.path().string(),
                                   settingsWritingTo(dir, example, csv));
    EXPECT_EQ(result.status, 4) << result.out;

    const std::size_t keyframes = e2e::lines(e2e::readFile(test_data + "/" + example + ".csv")).size() - 1;
    const auto out = e2e::lines(result.out);
    // One error for each keyframe, then the rate, then the closing error: 5 keyframes would give 7
    // lines.
    ASSERT_EQ(out.size(), keyframes + 2) << result.out;
    for (std::size_t k = 0; k < keyframes; ++k)
        EXPECT_EQ(out[k], "Error: cannot write \"" + csv + "\": No space left on device");
    EXPECT_EQ(out[keyframes].rfind("fps: ", 0), 0u);
    EXPECT_EQ(out[keyframes + 1], "Error: Result not written: the last write failed for \"" + csv + "\"");
    EXPECT_EQ(fs::status(csv).type(), fs::character_file);
}

TEST_P(ExampleTest, ARunWithoutKeyframesLeavesAnEarlierResultAlone)
{
    const std::string example = GetParam();
    const fs::path frames = dir.path() / "frames";
    // The first keyframe comes no earlier than frame filter_buffer_size + 1, so this many frames
    // fall just short of it.
    e2e::linkSampleFrames(frames, filterBufferSize(example)); // too few for a keyframe
    const std::string earlier = dir.write(example + ".csv", "earlier result\n");
    // Set after the write, which would otherwise leave the current time. An old time also gives
    // away a rewrite with the same content.
    fs::last_write_time(earlier, 1000000);

    const auto result = runExample(example, frames.string(), dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(e2e::readFile(earlier), "earlier result\n");
    EXPECT_EQ(fs::last_write_time(earlier), 1000000);

    // The second run starts with no result in place, to show that none is created either, not even
    // an empty one or a bare header.
    fs::remove(earlier);
    EXPECT_EQ(runExample(example, frames.string(), dir.path().string()).status, 0);
    EXPECT_FALSE(fs::exists(earlier));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest,
                         testing::Values("feature-classes", "histogram-classes"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so "feature-classes" becomes "feature_classes".
                             return boost::algorithm::replace_all_copy(info.param, "-", "_");
                         });
