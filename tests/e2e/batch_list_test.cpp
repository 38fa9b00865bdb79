// What orvane-batch takes from a list of inputs, and what it checks once
// before its first run instead of failing every run the same way.
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/algorithm/string/replace.hpp>

#include "batch_runs.h"

namespace fs = boost::filesystem;

// An entry is what is left of a line without the byte-order mark, the line end and the blanks
// around it; if nothing is left, or it starts with #, there is no input. Of the six lines below
// the third alone names one. b/shot takes part because the command line names it, although two
// commented lines mention it.
TEST(BatchList, CommentsBlankLinesAndSpacesAroundANameAreNoInputs)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("a/shot"), 20);
    e2e::linkSampleFrames(dir.file("b/shot"), 20, 100);
    // As an editor elsewhere saves it: a byte-order mark and Windows line ends.
    const std::string list = dir.write("inputs.txt", "\xEF\xBB\xBF# shots of the day\r\n"
                                                     "\r\n"
                                                     "  " + dir.file("a/shot") + " \t\r\n"
                                                     "   \r\n"
                                                     "  # " + dir.file("b/shot") + " is not ready\r\n"
                                                     "#" + dir.file("b/shot") + "\r\n");
    auto arguments = e2e::exampleFiles();
    arguments.insert(arguments.end(), {"--output", dir.file("out"), "--list", list, dir.file("b/shot")});
    const auto run = e2e::runBatch(arguments);
    EXPECT_EQ(run.status, 0) << run.out;

    // The name as the list means it, and the input named after the list.
    EXPECT_EQ(e2e::summaryWithoutSeconds(dir.file("out")),
              (std::vector<std::string>{dir.file("a/shot") + ",completed,0,20,0,0",
                                        dir.file("b/shot") + ",completed,0,20,0,0"}));
    // Both names end in shot, so the second input gets shot-2. A directory is iterated in no fixed
    // order, hence the sort before comparing. The comparison is exact, so a folder made for a
    // commented line would fail it.
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(dir.file("out")))
        folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{".orvane-batch", "shot", "shot-2", "summary.csv"}));
}

TEST(BatchList, EveryProblemIsNamedOnceBeforeAnyRun)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("a/shot"), 20);
    std::string settings = e2e::readFile(ORVANE_EXAMPLES "/feature-classes.json");
    // The quotes belong to the pattern, so a longer name that merely contains the word stays as it
    // is.
    boost::algorithm::replace_all(settings, "\"weighting\"", "\"weigthing\"");
    const std::string misspelt = dir.write("misspelt.json", settings);
    const std::string list = dir.write("inputs.txt", dir.file("a/shot") + "\n" + dir.file("gone") + "\n" +
                                                         "# " + dir.file("also-gone") + "\n" +
                                                         dir.file("a/shot/") + "\n");
    const std::string pipeline = ORVANE_EXAMPLES "/feature-classes.xml";
    const std::string where = " of the list \"" + list + "\"";
    const std::string missing_input =
        "Error: input \"" + dir.file("gone") + "\" (line 2" + where + ") does not exist";
    const std::string named_twice = "Error: input \"" + dir.file("a/shot/") + "\" (line 4" + where +
                                    ") is named already (line 1" + where + "); each input runs once";
    const std::string key_problem =
        "Error: settings file \"" + misspelt +
        "\": settings member \"ProcessTracksStage\" has no key \"weighting\" (is its key \"weigthing\" a misspelling of it?)";
    // The first case has faults in the settings, the list and the command line, expected in that
    // order. The other two have a fault in the settings alone or the list alone, so neither check
    // leans on the other.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {{"-p", pipeline, "-s", misspelt, "-o", dir.file("out"), "--list", list, dir.file("elsewhere")},
         {key_problem, missing_input, named_twice,
          "Error: input \"" + dir.file("elsewhere") + "\" (on the command line) does not exist"}},
        {{"-p", pipeline, "-s", misspelt, "-o", dir.file("out"), dir.file("a/shot")}, {key_problem}},
        {{"-p", pipeline, "-s", ORVANE_EXAMPLES "/feature-classes.json", "-o", dir.file("out"), "--list", list},
         {missing_input, named_twice}},
    };
    // The check builds the pipeline in a folder of its own, as a run would
    // in its folder, and leaves nothing there nor where the batch started.
    fs::create_directories(dir.file("tmp"));
    // Starting in dir itself means that a result written to the working directory would appear as
    // its feature-classes.csv, which the last line looks for.
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.environment = {{"TMPDIR", dir.file("tmp")}};
    for (const auto& c : cases) {
        const auto run = e2e::runBatch(c.arguments, options);
        EXPECT_EQ(run.status, 2);
        // Whole output is compared, so a repeated message or an extra line fails too.
        EXPECT_EQ(e2e::lines(run.out), c.lines);
        EXPECT_FALSE(fs::exists(dir.file("out"))) << "nothing is made before the batch can run";
    }
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
    EXPECT_FALSE(fs::exists(dir.file("feature-classes.csv")));
}
