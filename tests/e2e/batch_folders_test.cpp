// orvane-batch into an output folder that holds earlier batches: an input
// of a name another input's folder has gets a folder of its own, and
// nothing of the other input is cleared.
#include <gtest/gtest.h>

#include "batch_runs.h"

namespace fs = boost::filesystem;

TEST(BatchFolders, AnInputNeverTakesTheFolderOfAnotherOfTheSameName)
{
    e2e::TempDir dir;
    const std::string first = dir.file("in/a/shot"), second = dir.file("in/c/shot");
    e2e::linkSampleFrames(first, 110, 80);  // holds the cut at frame 99
    e2e::linkSampleFrames(second, 20, 200);
    const std::string output = dir.file("out");
    auto batchOf = [&](const std::string& input) {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output, input});
        return e2e::runBatch(arguments);
    };
    ASSERT_EQ(batchOf(first).status, 0);
    const std::string first_result = e2e::readFile(output + "/shot/feature-classes.csv");
    ASSERT_NE(first_result, "");
    const long long first_status = e2e::modifiedNs(output + "/shot/status");

    const auto other = batchOf(second);
    EXPECT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(e2e::lines(other.out).at(0), "Folder shot holds the runs of " + first + "; " + second + " runs in shot-2");
    EXPECT_EQ(e2e::readFile(output + "/shot/feature-classes.csv"), first_result);
    EXPECT_EQ(e2e::modifiedNs(output + "/shot/status"), first_status) << "the first input's record is left alone";
    EXPECT_EQ(e2e::statusField(output + "/shot-2", "frames"), "20");
    const auto rows = e2e::summaryRows(output);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].front(), second);
    EXPECT_EQ(rows[0].back(), "shot-2");

    // Each input finds its own folder again, in any batch, whatever its place.
    auto arguments = e2e::exampleFiles();
    arguments.insert(arguments.end(), {"--output", output, second, first});
    const auto both = e2e::runBatch(arguments);
    EXPECT_EQ(both.status, 0) << both.out;
    EXPECT_EQ(e2e::lines(both.out).front(), "2 of 2 inputs completed earlier and are skipped");
    const auto status = e2e::runBatch({"--output", output, "--status"});
    const auto lines = e2e::lines(status.out);
    ASSERT_EQ(lines.size(), 3u) << status.out;
    EXPECT_EQ(lines[1].substr(lines[1].rfind(',')), ",shot-2");
    EXPECT_EQ(lines[2].substr(lines[2].rfind(',')), ",shot");
    EXPECT_EQ(e2e::readFile(output + "/shot/feature-classes.csv"), first_result);
}
