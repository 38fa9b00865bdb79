/*
 * Checks the text handed to Slurm: task indices folded into array ranges, and the sbatch command
 * built around them from the request, paths and CPU count. No job is submitted; the words of the
 * command are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/slurm_batch.h"

namespace {

bool has(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

TEST(SlurmBatch, ArrayRangesJoinRunsOfIndices)
{
    // Indices are given in ascending order. Two neighbours already form a range, so 4 and 5 become
    // "4-5", while a lone 5 stays "5".
    const std::vector<std::pair<std::vector<std::size_t>, std::string>> cases{
        {{0}, "0"},
        {{0, 1, 2}, "0-2"},
        {{3, 7}, "3,7"},
        {{0, 1, 2, 5, 7, 8}, "0-2,5,7-8"},
        {{4, 5, 9, 10, 11}, "4-5,9-11"},
    };
    for (const auto& [indices, ranges] : cases)
        EXPECT_EQ(batch::arrayRanges(indices), ranges);
}

TEST(SlurmBatch, SubmissionAsksForWhatTheCommandLineSaid)
{
    struct Case {
        batch::SlurmRequest request;
        std::vector<std::size_t> tasks;
        std::vector<std::string> present, absent;
    };
    batch::SlurmRequest plain;
    batch::SlurmRequest throttled;
    // The limit is joined to the array option as "%3".
    throttled.max_running = 3;
    throttled.partition = "short";
    throttled.time = "1:30:00";
    const Case cases[] = {
        {plain, {0, 1, 2}, {"--array=0-2"}, {"--partition=", "--time="}},
        {throttled, {1, 4, 5}, {"--array=1,4-5%3", "--partition=short", "--time=1:30:00"}, {}},
    };
    for (const auto& c : cases) {
        const auto command = batch::sbatchCommand(c.request, c.tasks, "/b/task.sh", "/b/logs", "/home/u", 2);
        // Fatal on purpose, as front() and back() of an empty vector are undefined.
        ASSERT_FALSE(command.empty());
        EXPECT_EQ(command.front(), "sbatch");
        // The script must come last, because sbatch passes words after it to the script.
        EXPECT_EQ(command.back(), "/b/task.sh");
        for (const auto& word : c.present)
            EXPECT_TRUE(has(command, word)) << word;
        // rfind from position 0 matches a prefix alone, so the option is caught whatever its
        // value.
        for (const auto& start : c.absent)
            for (const auto& word : command)
                EXPECT_NE(word.rfind(start, 0), 0u) << word;
        // Requeued tasks are safe: a task skips an input that completed.
        for (const char* always : {"--requeue", "--parsable", "--cpus-per-task=2", "--chdir=/home/u",
                                   "--output=/b/logs/%A_%a.log"})
            EXPECT_TRUE(has(command, always)) << always;
    }
}
