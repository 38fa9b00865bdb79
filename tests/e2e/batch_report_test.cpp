// orvane-batch takes a run's figures from the report orvane writes, not
// from the words of its messages: reworded, they give the same summary.
#include <gtest/gtest.h>

#include "batch_runs.h"

namespace fs = boost::filesystem;

TEST(BatchReport, TheSummaryDoesNotHangOnTheWordsOfTheRunsMessages)
{
    e2e::TempDir dir;
    // A folder with a file that is no frame, and a video cut short: the two
    // cases whose frames once came from the warnings' words.
    e2e::linkSampleFrames(dir.file("frames/shot"), 120);
    dir.write("frames/shot/notes.txt", "no frame");
    const std::string whole = e2e::readFile(ORVANE_EXAMPLES "/data/Megamind.avi");
    const std::string half = dir.write("half.avi", whole.substr(0, whole.size() / 2));
    // orvane with every message in capitals.
    const std::string shouting = dir.write(
        "orvane", "#!/bin/sh\n"
                  "out=$('" ORVANE_BINARY "' \"$@\")\n"
                  "status=$?\n"
                  "printf '%s\\n' \"$out\" | tr a-z A-Z\n"
                  "exit $status\n");
    fs::permissions(shouting, fs::owner_all);

    // And an AVI whose index lists the frames its writer dropped, as empty
    // entries: they are no frames the run sees.
    const std::string dropped = ORVANE_TEST_VIDEOS "/dropped-frames.avi";
    const bool with_dropped = fs::exists(dropped);
    auto batch = [&](const std::string& output, const std::vector<std::string>& more) {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output, dir.file("frames/shot"), half});
        if (with_dropped)
            arguments.push_back(dropped);
        arguments.insert(arguments.end(), more.begin(), more.end());
        return e2e::runBatch(arguments);
    };
    ASSERT_EQ(batch(dir.file("plain"), {}).status, 0);
    const auto reworded = batch(dir.file("reworded"), {"--orvane", shouting});
    ASSERT_EQ(reworded.status, 0) << reworded.out;
    EXPECT_NE(e2e::readFile(dir.file("reworded/half.avi/run.log")).find("WARNING: VIDEO"), std::string::npos);

    const auto rows = e2e::summaryWithoutSeconds(dir.file("reworded"));
    EXPECT_EQ(rows, e2e::summaryWithoutSeconds(dir.file("plain")));
    ASSERT_EQ(rows.size(), with_dropped ? 3u : 2u);
    EXPECT_EQ(rows[0].rfind(dir.file("frames/shot") + ",completed,0,120,", 0), 0u) << rows[0];
    // The frames it decoded, not the count its container announces.
    EXPECT_EQ(rows[1].rfind(half + ",completed,0,128,", 0), 0u) << rows[1];
    if (with_dropped) {
        EXPECT_EQ(rows[2].rfind(dropped + ",completed,0,270,", 0), 0u) << rows[2];
    }
}
