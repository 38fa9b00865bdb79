// The small mistakes of a settings file edited by hand: each is named, with
// the name probably meant, while a well-formed file gets no word at all.
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace {

// A std::string and not a plain literal, so that file names, including those held in variables,
// can be joined to it with +.
const std::string examples = ORVANE_EXAMPLES;

// One settings mistake and what the program must answer to it. The file is made from the working
// example by a few replacements, so whatever differs in the output comes from them.
struct Mistake {
    // Also the source of the test's name, so it must be different for each entry.
    const char* what;
    // Pairs of the text to find and the text to put there. They are applied in order, to the first
    // place found.
    std::vector<std::pair<std::string, std::string>> changes; // to feature-classes.json
    // 0 when the mistake gets a warning and the run goes on, 2 when the settings cannot be used.
    int status;
    // The whole output; %S stands for the settings file's path and "fps"
    // for the rate line.
    std::vector<std::string> out;
};

// Three frames hold no keyframe, so a result file goes unwritten; that
// warning is left out, being of the frames, not of the settings.
std::vector<std::string> outputLines(const e2e::RunResult& result)
{
    // The rate differs from run to run, so a line such as "fps: 31.2" becomes plain "fps". It is
    // kept, not dropped, because its presence shows that the frames were processed. The order of
    // the lines stays as it was.
    std::vector<std::string> out;
    for (const auto& line : e2e::lines(result.out))
        if (line.rfind("fps: ", 0) == 0)
            out.push_back("fps");
        else if (line.rfind("Warning: the result file ", 0) != 0)
            out.push_back(line);
    return out;
}

// The common start of the warnings about a member; an entry of the table adds the member's name
// and the rest. The raw string keeps the quotes readable.
const std::string member = R"(Warning: settings file "%S": member )";
// Used both as the text to find and as the start of what replaces it, so an added key becomes the
// first one in that member.
const std::string tracks = R"("ProcessTracksStage": {)";
// The start of the errors for a value of the wrong kind. It is followed by what is needed and what
// was found.
const std::string refused = R"(Error: settings file "%S": member "ProcessTracksStage", key "weighting": )";

} // namespace

class SettingsMistake : public testing::TestWithParam<Mistake> {};

TEST_P(SettingsMistake, IsNamedWithWhatWasProbablyMeant)
{
    const auto& c = GetParam();
    e2e::TempDir dir;
    // The settings are judged before the frames matter, so three are enough and keep each run
    // short.
    e2e::linkSampleFrames(dir.file("frames"), 3);
    // The file is changed as text and not through a JSON library, so that a member or a key can be
    // given twice.
    std::string json = e2e::readFile(examples + "/feature-classes.json");
    for (const auto& [from, to] : c.changes) {
        // replace_first leaves the text alone when it finds nothing. Without this check, an
        // example file edited later would be run unchanged and the failure would point to the
        // wrong place.
        ASSERT_NE(json.find(from), std::string::npos) << from;
        boost::algorithm::replace_first(json, from, to);
    }
    const std::string settings = dir.write("settings.json", json);
    e2e::RunOptions options;
    // The example names its output files without a folder. Running here keeps them out of the
    // source tree and makes the search for trace.csv below look in the right place.
    options.working_directory = dir.path().string();
    const auto result = e2e::runOrvane(
        {"-p", examples + "/feature-classes.xml", "-s", settings, "-i", dir.file("frames")}, options);

    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_EQ(result.err, "");
    // A copy, as the parameter is const, and the path of the temporary folder is known only now.
    auto expected = c.out;
    for (auto& line : expected)
        boost::algorithm::replace_all(line, "%S", settings);
    // The whole list is compared, so a second warning, a missing one or another order fails as
    // well.
    EXPECT_EQ(outputLines(result), expected);
    // The misspelt trace file is not written under either name.
    EXPECT_FALSE(boost::filesystem::exists(dir.file("trace.csv")));
}

// Entries with status 0 end in "fps", as the run goes on; those with status 2 do not, as no frame
// is processed. A warning comes before the error it may explain: the misspelt GreyscaleConvertStag
// is named first, then the member found missing. Replacing the first "{\n" puts a new member ahead
// of the example's own, so of the two WriteTagsStage members it is the added one that is read. The
// upper limit 18446744073709551615 is 2^64 - 1.
INSTANTIATE_TEST_SUITE_P(
    FeatureExample, SettingsMistake,
    testing::Values(
        Mistake{"a misspelt optional key",
                {{tracks, tracks + R"("trace_flie": "trace.csv",)"}},
                0,
                {member + R"("ProcessTracksStage", key "trace_flie" is read by no stage and is ignored (did you mean "trace_file"?))",
                 "fps"}},
        Mistake{"a key no stage reads",
                {{R"("output_tags": "tags")", R"("output_tags": "tags", "colour": "red")"}},
                0,
                {member + R"("ClassRegionStage", key "colour" is read by no stage and is ignored)", "fps"}},
        Mistake{"a misspelt member beside the right one",
                {{"{\n", "{\n    \"GreyscaleConvertStag\": {\"input_image\": \"source\"},\n"}},
                0,
                {member + R"("GreyscaleConvertStag" names no stage and is ignored (did you mean "GreyscaleConvertStage"?))",
                 "fps"}},
        Mistake{"a misspelt member the pipeline needs",
                {{R"("GreyscaleConvertStage")", R"("GreyscaleConvertStag")"}},
                2,
                {member + R"("GreyscaleConvertStag" names no stage and is ignored (did you mean "GreyscaleConvertStage"?))",
                 R"(Error: settings file "%S": settings have no member "GreyscaleConvertStage")"}},
        Mistake{"a member given twice",
                {{"{\n", "{\n    \"WriteTagsStage\": {\"input_tags\": \"tags\", \"filename\": \"x.csv\", "
                        "\"input_keyframe\": \"keyframe\"},\n"}},
                0,
                {member + R"("WriteTagsStage" is given again; only the first one is read)", "fps"}},
        Mistake{"a key given twice",
                {{R"("input_keyframe": "keyframe"})", R"("input_keyframe": "keyframe", "input_keyframe": "k"})"}},
                0,
                {member + R"("WriteTagsStage", key "input_keyframe" is given again; only the first value is read)",
                 "fps"}},
        Mistake{"a misspelt required key",
                {{R"("weighting": 4)", R"("weigthing": 4)"}},
                2,
                {R"(Error: settings file "%S": settings member "ProcessTracksStage" has no key "weighting" (is its key "weigthing" a misspelling of it?))"}},
        Mistake{"a word for a whole number",
                {{R"("weighting": 4)", R"("weighting": "four")"}},
                2,
                {refused + R"(needs a whole number from 0 to 18446744073709551615, got "four")"}},
        Mistake{"a fraction for a whole number",
                {{R"("weighting": 4)", R"("weighting": 4.5)"}},
                2,
                {refused + R"(needs a whole number from 0 to 18446744073709551615, got "4.5")"}},
        Mistake{"a negative whole number",
                {{R"("weighting": 4)", R"("weighting": -5)"}},
                2,
                {refused + R"(needs a whole number from 0 to 18446744073709551615, got "-5")"}},
        Mistake{"an object for a whole number",
                {{R"("weighting": 4)", R"("weighting": {"value": 4})"}},
                2,
                {refused + "needs a whole number from 0 to 18446744073709551615, got a list or an object"}},
        Mistake{"a member for a stage the pipeline does not use",
                {{R"("GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"},)",
                  R"("GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"},
                     "ResizeImageStage": {"input_image": "grey", "resize_factor": "half"},)"}},
                0,
                // Not read, as it may be meant for another pipeline.
                {"fps"}}),
    [](const testing::TestParamInfo<Mistake>& info) {
        // GoogleTest takes only letters, digits and underscores in a test's name: "a key given
        // twice" becomes "a_key_given_twice". The cast is needed because isalnum is undefined for
        // a negative char.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Every example's own files give the run's lines and nothing more.
TEST(SettingsMistake, NoneInTheExamples)
{
    // The loop variable is a std::string made from each literal, which lets the paths below be
    // built with +.
    for (const std::string example : {"feature-classes", "histogram-classes", "keyframes", "conditioning"}) {
        SCOPED_TRACE(example);
        e2e::TempDir dir;
        e2e::linkSampleFrames(dir.file("frames"), 3);
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const auto result = e2e::runOrvane({"-p", examples + "/" + example + ".xml", "-s",
                                            examples + "/" + example + ".json", "-i", dir.file("frames")},
                                           options);
        EXPECT_EQ(result.status, 0) << result.out;
        // The single line is the rate, so a warning about any of these settings files would show
        // up as an extra line.
        EXPECT_EQ(outputLines(result), std::vector<std::string>{"fps"});
    }
}

// Every frame a keyframe, as the settings ask, and said once before the
// first frame.
TEST(SettingsMistake, AnEmptyScoreWindowIsSaidOnceAtTheStart)
{
    e2e::TempDir dir;
    // Four frames, so that the warning could come up to four times if it were given for each
    // frame.
    e2e::linkSampleFrames(dir.file("frames"), 4);
    std::string json = e2e::readFile(examples + "/feature-classes.json");
    // Nothing checks that the text was found, but if it were not, the window would stay at 20 and
    // the expected warning would be missing below.
    boost::algorithm::replace_first(json, R"("filter_buffer_size": 20)", R"("filter_buffer_size": 0)");
    const std::string settings = dir.write("settings.json", json);
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result = e2e::runOrvane(
        {"-p", examples + "/feature-classes.xml", "-s", settings, "-i", dir.file("frames")}, options);
    EXPECT_EQ(result.status, 0) << result.out;
    // The list holds the warning once and ahead of the rate line, so both a repeated and a late
    // warning fail.
    EXPECT_EQ(outputLines(result),
              (std::vector<std::string>{"Warning: settings file \"" + settings +
                                            "\": member \"ProcessTracksStage\", key \"filter_buffer_size\": 0 "
                                            "keeps no scores to judge a frame by, so every frame is a keyframe",
                                        "fps"}));
    // One header line and a row for each of the 4 frames, which shows that every frame did become
    // a keyframe. The number of rows follows the number of frames linked above.
    EXPECT_EQ(e2e::lines(e2e::readFile(dir.file("feature-classes.csv"))).size(), 1u + 4u);
}
