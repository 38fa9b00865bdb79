// Runs that used to end with status 0 and no word although they could not
// do their work: a pipeline that cannot work, a video cut short.
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace {

// Gives orvane miswired pipelines, a truncated video and pipelines without a usable stage, and
// checks that the output names the cause. The miswired cases are made by replacing text in the
// example files, one table entry for each mistake. Where frames still run, the status stays 0 and
// warnings come before the closing rate line; where no stage is left, the status is 2 and a single
// error line is all that is printed. A result file planted beforehand shows whether a run without
// a result leaves an earlier one alone.
const std::string examples = ORVANE_EXAMPLES;

// Compares whole lines, so a warning with anything before or after it on its line does not count
// as found.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One mistake and the warnings it must cause. `what` also becomes the name of the test, so it
// should hold only letters, digits and spaces and differ from the other entries.
struct Miswiring {
    const char* what;
    std::string file; // "xml" or "json": which example file gets the change
    // `from` has to occur in the chosen file, which the test asserts; each place where it occurs
    // is replaced.
    std::string from, to;
    // All of these must appear, but further warnings do not fail the test.
    std::vector<std::string> warnings; // %P stands for the pipeline file's path
};

} // namespace

class MiswiredPipeline : public testing::TestWithParam<Miswiring> {};

TEST_P(MiswiredPipeline, SaysWhyNoResultWasWritten)
{
    const auto& c = GetParam();
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("frames"), 0);
    std::string xml = e2e::readFile(examples + "/feature-classes.xml");
    std::string json = e2e::readFile(examples + "/feature-classes.json");
    // A reference, so the replacement changes one of the two texts in place while the other is
    // written out as the example has it. Any value but "xml" selects the settings.
    std::string& changed = c.file == "xml" ? xml : json;
    ASSERT_NE(changed.find(c.from), std::string::npos);
    boost::algorithm::replace_all(changed, c.from, c.to);
    const std::string pipeline = dir.write("pipeline.xml", xml);
    const std::string settings = dir.write("settings.json", json);
    // An earlier run's result must not pass for this run's.
    const std::string old_result = "Keyframe,Class\n7,0\n";
    // Lies in the working directory under the name the settings give the result, where a careless
    // run would overwrite or delete it.
    dir.write("feature-classes.csv", old_result);

    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result =
        e2e::runOrvane({"-p", pipeline, "-s", settings, "-i", dir.file("frames")}, options);

    // A miswired pipeline is warned about, not refused, as long as some stage is left to run.
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    // Copied on purpose: the path is filled in below, and the table entry is const.
    for (auto warning : c.warnings) {
        boost::algorithm::replace_all(warning, "%P", pipeline);
        EXPECT_TRUE(contains(out, warning)) << warning << "\nin:\n" << result.out;
    }
    EXPECT_TRUE(contains(out, "Warning: the result file \"feature-classes.csv\" was not written, as "
                              "no keyframe was found; an earlier file of that name is left as it was"))
        << result.out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("fps: ", 0), 0u) << "the rate stays the last line";
    EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")), old_result);
}

INSTANTIATE_TEST_SUITE_P(
    FeatureExample, MiswiredPipeline,
    testing::Values(
        Miswiring{"a misspelt stage", "xml", "<TrackFeaturesStage/>", "<TrackFeatureStage/>",
                  {R"(Warning: pipeline file "%P", line 6: "TrackFeatureStage" names no stage and is ignored (did you mean "TrackFeaturesStage"?))",
                   R"(Warning: stage ProcessTracksStage reads slot "track_ttl" (key "input_track_ttl"), which no stage writes)",
                   R"(Warning: stage ProcessTracksStage did not complete on any frame: its inputs slot "track_ttl" (key "input_track_ttl"), slot "track_error" (key "input_track_error") were always empty)"}},
        Miswiring{"a slot that no stage writes", "json", R"("input_image": "grey")",
                  R"("input_image": "gray")",
                  {R"(Warning: stage TrackFeaturesStage reads slot "gray" (key "input_image"), which no stage writes)",
                   R"(Warning: stage TrackFeaturesStage did not complete on any frame: its input slot "gray" (key "input_image") was always empty)",
                   R"(Warning: stage WriteTagsStage did not complete on any frame: its input slot "tags" (key "input_tags") was always empty)"}},
        Miswiring{"stages wrapped in an element", "xml", "<GreyscaleConvertStage/>",
                  "<pipeline><GreyscaleConvertStage/></pipeline>",
                  {R"(Warning: pipeline file "%P", line 5: "pipeline" names no stage and is ignored)"}}),
    [](const testing::TestParamInfo<Miswiring>& info) {
        // GoogleTest takes only letters, digits and underscores in these names: "a misspelt stage"
        // becomes a_misspelt_stage.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SilentFailures, TheExamplesSayNothingButTheRate)
{
    // The checks must not cry wolf: a well-wired run prints one line.
    for (const std::string example : {"feature-classes", "histogram-classes"}) {
        e2e::TempDir dir;
        // 120 frames reach past the cut at 99, so a keyframe can be found and the warning about an
        // unwritten result has no cause to appear.
        e2e::linkSampleFrames(dir.file("frames"), 120);
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const auto result = e2e::runOrvane({"-p", examples + "/" + example + ".xml", "-s",
                                            examples + "/" + example + ".json", "-i", dir.file("frames")},
                                           options);
        EXPECT_EQ(result.status, 0);
        const auto out = e2e::lines(result.out);
        // Stops the test here on a mismatch, since out[0] must not be read from an empty list.
        ASSERT_EQ(out.size(), 1u) << example << ":\n" << result.out;
        EXPECT_EQ(out[0].rfind("fps: ", 0), 0u);
    }
}

TEST(SilentFailures, AVideoCutShortSaysHowManyFramesItLost)
{
    e2e::TempDir dir;
    const std::string whole = e2e::readFile(examples + "/data/Megamind.avi");
    // Halves the bytes, not the frames, so the count expected below is 128 and not 270 / 2 = 135.
    // Another encoding of the video would change it.
    const std::string half = dir.write("half.avi", whole.substr(0, whole.size() / 2));
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                        examples + "/feature-classes.json", "-i", half},
                                       options);
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    // The frames that did decode still run, and their result stands.
    EXPECT_EQ(out[0], "Warning: video \"" + half + "\" ended after 128 of the 270 frames its "
                      "container lists: the file stops in the middle of its data, so it was cut short");
    EXPECT_EQ(out[1].rfind("fps: ", 0), 0u);
    // The 128 frames reach past 99, so that keyframe is still found. This has to be read before
    // the runs below, which write to the same name in the same folder.
    EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")), "Keyframe,Class\n99,0\n");

    // The whole video announces what it holds, and a Matroska file
    // announces no count at all (its duration gives only an estimate):
    // neither is taken for cut short.
    std::vector<std::string> whole_videos{examples + "/data/Megamind.avi"};
    // The Matroska file is optional: where it is absent, only the AVI is checked.
    if (boost::filesystem::exists(std::string(ORVANE_TEST_VIDEOS) + "/vfr.mkv"))
        whole_videos.push_back(std::string(ORVANE_TEST_VIDEOS) + "/vfr.mkv");
    for (const auto& video : whole_videos) {
        const auto full = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                          examples + "/feature-classes.json", "-i", video},
                                         options);
        EXPECT_EQ(full.status, 0) << video;
        EXPECT_EQ(e2e::lines(full.out).size(), 1u) << video << ":\n" << full.out;
    }
}

TEST(SilentFailures, APipelineLeftWithoutAStageIsRefusedBeforeTheFirstFrame)
{
    const std::string example = e2e::readFile(examples + "/feature-classes.xml");
    const auto first_stage = example.find("<GreyscaleConvertStage/>");
    // Guards the cutting below: example.substr(npos) would throw instead of failing with a clear
    // message.
    ASSERT_NE(first_stage, std::string::npos);
    std::string lower_case = example;
    // Starts at the first stage, so the text before it stays as it is. Changing case moves no line
    // break, which keeps the line numbers of the example. The cast to unsigned char is needed
    // because std::tolower is undefined for negative values.
    for (auto at = first_stage; at < lower_case.size(); ++at)
        lower_case[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_case[at])));
    const struct {
        std::string what, text, problem; // %P stands for the pipeline file's path
    } cases[] = {
        {"wrapped in an element",
         example.substr(0, first_stage) + "<pipeline>\n" + example.substr(first_stage) + "</pipeline>\n",
         R"(pipeline file "%P" leaves no stage to run: "pipeline" (line 5) names no stage)"},
        {"in lower case", lower_case,
         R"(pipeline file "%P" leaves no stage to run: "greyscaleconvertstage" (line 5, did you mean )"
         R"("GreyscaleConvertStage"?), "trackfeaturesstage" (line 6, did you mean "TrackFeaturesStage"?), )"
         R"("processtracksstage" (line 7, did you mean "ProcessTracksStage"?) and 2 more name no stage)"},
        {"an empty group", "<Parallel>\n  <!-- nothing yet -->\n</Parallel>\n",
         R"(pipeline file "%P" leaves no stage to run: it holds no stage element)"},
    };
    for (const auto& c : cases) {
        e2e::TempDir dir;
        const std::string pipeline = dir.write("pipeline.xml", c.text);
        const std::string old_result = "Keyframe,Class\n7,0\n";
        dir.write("feature-classes.csv", old_result);
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        std::string problem = c.problem;
        // Filled in for each case, as the folder and with it the pipeline's path are new each
        // time.
        boost::algorithm::replace_all(problem, "%P", pipeline);
        // Before the input is even looked at: one that does not exist is not named.
        for (const std::string& input : {std::string(ORVANE_SAMPLE_FRAMES), dir.file("nothing")}) {
            const auto run = e2e::runOrvane(
                {"-p", pipeline, "-s", examples + "/feature-classes.json", "-i", input}, options);
            EXPECT_EQ(run.status, 2) << c.what;
            EXPECT_EQ(run.out, "Error: " + problem + "\n") << c.what;
        }
        // Read after both runs, so neither of them may have touched the earlier result.
        EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")), old_result) << c.what;
    }
}
