/*
 * Checks the shared record of output writes: a file name is listed as failed while the latest
 * write noted for it failed. The record outlives a test, so both tests reset it before noting
 * anything.
 */
#include <gtest/gtest.h>

#include <thread>

#include "pipeline/output_status.h"

using pipeline::failedOutputs;
using pipeline::noteOutputWrite;

TEST(OutputStatus, OnlyTheLatestWriteOfEachFileCounts)
{
    pipeline::resetOutputStatus();
    noteOutputWrite("b.csv", false);
    noteOutputWrite("a.csv", false);
    noteOutputWrite("c.csv", true);
    // The names come back sorted: "b.csv" was noted first but is listed second.
    EXPECT_EQ(failedOutputs(), (std::vector<std::string>{"a.csv", "b.csv"}));

    noteOutputWrite("a.csv", true);
    noteOutputWrite("c.csv", false);
    EXPECT_EQ(failedOutputs(), (std::vector<std::string>{"b.csv", "c.csv"}));

    pipeline::resetOutputStatus();
    EXPECT_TRUE(failedOutputs().empty());
}

TEST(OutputStatus, WritesFromSeveralThreadsAreAllNoted)
{
    pipeline::resetOutputStatus();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            // The thread number is part of the name, so 4 threads of 200 writes give 800 distinct
            // files; a lost note would make the count smaller.
            for (int k = 0; k < 200; ++k)
                noteOutputWrite("file" + std::to_string(t) + "_" + std::to_string(k), false);
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failedOutputs().size(), 800u);
    pipeline::resetOutputStatus();
}
