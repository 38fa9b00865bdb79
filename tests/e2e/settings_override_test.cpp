// Settings from the command line: `--set STAGE.KEY=VALUE` runs as the
// settings file edited to say the same would, is recorded where the run
// leaves its records, is refused in one line before any frame when it names
// nothing the pipeline reads, and makes another batch of orvane-batch.
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include "batch_runs.h"
#include "formats/run_report.h"

namespace {

// Runs orvane and orvane-batch with `--set` overrides and compares their exit status, printed
// text, run report and output files. The fixture links one set of frames, and runIn gives each run
// a working folder of its own, so that relative names such as trace.csv land apart and two runs
// can be compared file by file. The batch test instead sends its runs to one shared output folder,
// where their order matters: each meets what the ones before it left.
const std::string examples = ORVANE_EXAMPLES;
// Searched for as plain text, so the line break and the indentation have to match the example
// settings file exactly.
const std::string tracks = R"("filter_buffer_size": 20,
        "weighting": 4)";

// Frames 81 to 120 hold the cut at 99, their 19th.
class SettingOverrideTest : public testing::Test {
protected:
    // Takes 40 frames after the first 80, so the cut at 99 is numbered 99 - 80 = 19 in the
    // results.
    void SetUp() override { e2e::linkSampleFrames(frames, 40, 80); }

    // orvane on the frames with the feature example's pipeline, in a
    // folder of its own, which it returns.
    std::string runIn(const std::string& name, const std::string& settings, std::vector<std::string> more,
                      e2e::RunResult& run) const
    {
        // The folder becomes the working directory, where relative names in the settings or after
        // `--report` end up. Two runs of one test need different names, or the second would
        // overwrite the files of the first.
        const std::string folder = dir.file(name);
        boost::filesystem::create_directories(folder);
        e2e::RunOptions options;
        options.working_directory = folder;
        std::vector<std::string> arguments{"-p", examples + "/feature-classes.xml", "-s", settings, "-i", frames};
        arguments.insert(arguments.end(), more.begin(), more.end());
        run = e2e::runOrvane(arguments, options);
        return folder;
    }

    // Has to stay above `frames`: members are initialised in the order of declaration, and the
    // next initialiser calls dir.file.
    e2e::TempDir dir;
    const std::string frames = dir.file("frames");
};

} // namespace

TEST_F(SettingOverrideTest, RunsAsTheEditedSettingsFileAndIsRecorded)
{
    std::string json = e2e::readFile(examples + "/feature-classes.json");
    // If the example's text changed, replace_first would quietly change nothing and the "edited"
    // run would be the plain example.
    ASSERT_NE(json.find(tracks), std::string::npos);
    boost::algorithm::replace_first(json, tracks,
                                    R"("filter_buffer_size": 10, "weighting": 3, "trace_file": "trace.csv")");
    e2e::RunResult edited_run, set_run;
    const std::string edited = runIn("edited", dir.write("edited.json", json), {}, edited_run);
    // The weighting comes first here but second in the edited file, so the notes and the report
    // are held to the order of the command line.
    const std::vector<std::string> overrides{"ProcessTracksStage.weighting=3",
                                             "ProcessTracksStage.filter_buffer_size=10",
                                             "ProcessTracksStage.trace_file=trace.csv"};
    // Mixes the two spellings, `--set X` and `--set=X`; both must be recorded as the same bare
    // text.
    const std::string set = runIn("set", examples + "/feature-classes.json",
                                  {"--set", overrides[0], "--set=" + overrides[1], "--set", overrides[2],
                                   "--report", "report.json"},
                                  set_run);
    ASSERT_EQ(edited_run.status, 0) << edited_run.out;
    ASSERT_EQ(set_run.status, 0) << set_run.out;

    const std::string result = e2e::readFile(edited + "/feature-classes.csv");
    // The line break ties 19 to the start of a row, so 119 would not match. It also keeps two
    // equally empty results from passing the comparison below.
    EXPECT_NE(result.find("\n19,"), std::string::npos) << result;
    EXPECT_EQ(e2e::readFile(set + "/feature-classes.csv"), result);
    // The trace is the same after the notes of the overrides, one a line.
    std::string notes;
    for (const auto& text : overrides)
        notes += "# --set " + text + "\n";
    const std::string trace = e2e::readFile(edited + "/trace.csv");
    // rfind from position 0 can match only at the very start, so this reads "begins with".
    EXPECT_EQ(trace.rfind("Frame,", 0), 0u) << trace;
    EXPECT_EQ(e2e::readFile(set + "/trace.csv"), notes + trace);
    EXPECT_EQ(formats::readRunReport(set + "/report.json").settings_overrides, overrides);
}

TEST_F(SettingOverrideTest, ABadOneIsRefusedInALineBeforeAnyFrame)
{
    // Each pair holds the override and the reason expected after the prefix `--set "..."`. The
    // upper bound in the 4.5 case is 2^64 - 1.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ProcessTracksStag.weighting=3",
         R"(the pipeline has no stage "ProcessTracksStag" (did you mean "ProcessTracksStage"?))"},
        {"ProcessTracksStage.weigting=3",
         R"(the stage "ProcessTracksStage" has no key "weigting" (did you mean "weighting"?))"},
        {"ProcessTracksStage.weighting=4.5",
         R"(member "ProcessTracksStage", key "weighting": needs a whole number from 0 to 18446744073709551615, got "4.5")"},
        {"ProcessTracksStage.trace_file=missing/trace.csv",
         R"(member "ProcessTracksStage", key "trace_file": cannot write "missing/trace.csv": No such file or directory)"},
        {"ProcessTracksStage.weighting", R"(needs STAGE.KEY=VALUE, got no "=")"},
        {"weighting=3", R"(needs STAGE.KEY=VALUE, got no "." before the "=")"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [text, problem] = cases[k];
        e2e::RunResult run;
        // A valid override precedes the bad one, so one bad entry is enough to refuse the run. It
        // also names the result file whose absence is checked below, and the report is expected
        // even from a refused run.
        const std::string folder =
            runIn("run" + std::to_string(k), examples + "/feature-classes.json",
                  {"--set", "WriteTagsStage.filename=result.csv", "--set", text, "--report", "report.json"}, run);
        EXPECT_EQ(run.status, 2) << text;
        EXPECT_EQ(run.out, "Error: --set \"" + text + "\": " + problem + "\n");
        const auto report = formats::readRunReport(folder + "/report.json");
        EXPECT_EQ(report.frames, 0u) << text;
        EXPECT_EQ(report.stopped, formats::run_stopped_configuration) << text;
        EXPECT_FALSE(boost::filesystem::exists(folder + "/result.csv")) << text;
    }
}

TEST_F(SettingOverrideTest, ABatchWithOtherOverridesRunsAgainAndWithTheSameSkips)
{
    // Shared by all the batches of this test; with a fresh folder for each, nothing could count as
    // completed earlier.
    const std::string output = dir.file("batch");
    auto batchWith = [&](const std::vector<std::string>& more) {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output, frames});
        arguments.insert(arguments.end(), more.begin(), more.end());
        return e2e::runBatch(arguments);
    };
    const auto first = batchWith({"--set", "ProcessTracksStage.weighting=3"});
    ASSERT_EQ(first.status, 0) << first.out;
    const auto report = formats::readRunReport(output + "/frames/run-report.json");
    EXPECT_EQ(report.settings_overrides, std::vector<std::string>{"ProcessTracksStage.weighting=3"});

    const auto same = batchWith({"--set", "ProcessTracksStage.weighting=3"});
    EXPECT_NE(same.out.find("1 of 1 inputs completed earlier"), std::string::npos) << same.out;
    // Each run differs from the one just before it: weighting 3, then 5, then no override. So
    // taking an override away must cause a new run just as changing its value does.
    for (const auto& other : {std::vector<std::string>{"--set", "ProcessTracksStage.weighting=5"},
                              std::vector<std::string>{}}) {
        const auto rerun = batchWith(other);
        EXPECT_EQ(rerun.status, 0) << rerun.out;
        EXPECT_EQ(rerun.out.find("completed earlier"), std::string::npos) << rerun.out;
    }

    const auto refused = batchWith({"--set", "ProcessTracksStage.weigting=3"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "Error: --set \"ProcessTracksStage.weigting=3\": the stage \"ProcessTracksStage\" has "
                           "no key \"weigting\" (did you mean \"weighting\"?)\n");
}
