#include <gtest/gtest.h>

#include <tuple>

#include "batch/batch_plan.h"
#include "batch/cpu_share.h"
#include "batch/run_record.h"

TEST(BatchPlan, FolderNamesAreUniqueAndFollowTheOrder)
{
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{"/v/a.avi", "/w/a.avi", "/x/a.avi"}, {"a.avi", "a.avi-2", "a.avi-3"}},
        // A name another input holds already is passed over.
        {{"/v/a", "/w/a-2", "/x/a"}, {"a", "a-2", "a-3"}},
        // The batch's own files keep their names.
        {{"/v/summary.csv", "/v/.orvane-batch"}, {"summary.csv-2", ".orvane-batch-2"}},
        {{"/"}, {"input"}},
    };
    for (const auto& [inputs, names] : cases) {
        EXPECT_EQ(batch::folderNames(inputs), names);
        // Asked again, the same list gives the same names.
        EXPECT_EQ(batch::folderNames(inputs), batch::folderNames(inputs));
    }
}

TEST(BatchPlan, RecordsReadBackWholeOrNotAtAll)
{
    batch::RunRecord record;
    record.status = "interrupted";
    record.exit_code = 130;
    record.frames = "57";
    record.seconds = "0.81";
    record.fingerprint = "0123456789abcdef";
    const auto text = batch::recordText(record);
    const auto back = batch::parseRecord(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, "interrupted");
    EXPECT_EQ(back->exit_code, 130);
    EXPECT_EQ(back->frames, "57");
    EXPECT_EQ(back->keyframes, "");
    EXPECT_EQ(back->fingerprint, record.fingerprint);
    // A status file cut short, or holding anything else, is no record.
    EXPECT_FALSE(batch::parseRecord(text.substr(0, text.size() / 2)));
    EXPECT_FALSE(batch::parseRecord(""));
    EXPECT_FALSE(batch::parseRecord("completed\n"));
}

TEST(BatchPlan, ExitStatusesNameHowARunEnded)
{
    struct Case {
        int exit_code;
        bool by_signal;
        const char* status;
    };
    for (const Case& c : {Case{0, false, "completed"}, Case{2, false, "failed"}, Case{3, false, "failed"},
                          Case{130, false, "interrupted"}, Case{143, false, "interrupted"},
                          Case{137, true, "killed"}, Case{127, false, "failed"}})
        EXPECT_EQ(batch::statusOfExit(c.exit_code, c.by_signal), c.status) << c.exit_code;
}

TEST(BatchPlan, CpusAreSharedOutOneARun)
{
    struct Case {
        int cpus, jobs, threads;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{15, 15, 1}}) {
        EXPECT_EQ(batch::defaultJobs(c.cpus), c.jobs) << c.cpus;
        EXPECT_EQ(batch::threadsPerRun(c.cpus, c.jobs), c.threads) << c.cpus;
    }
    // Fewer runs than CPUs share them out; more still give each one thread.
    for (const Case& c : {Case{16, 3, 5}, Case{15, 2, 7}, Case{4, 10, 1}})
        EXPECT_EQ(batch::threadsPerRun(c.cpus, c.jobs), c.threads) << c.cpus << " " << c.jobs;
}

TEST(BatchPlan, AFolderThatHoldsAnotherInputsRunsIsPassedOver)
{
    const std::vector<std::tuple<batch::TakenNames, std::vector<std::string>, std::vector<std::string>>> cases{
        // Another input's folder, and a file of the user's: the next free name.
        {{{"a.avi", "/v/a.avi"}, {"a.avi-2", ""}}, {"/w/a.avi"}, {"a.avi-3"}},
        // An input keeps its folder from an earlier batch, wherever it is in the row.
        {{{"a.avi", "/v/a.avi"}, {"a.avi-2", "/w/a.avi"}}, {"/w/a.avi", "/v/a.avi"}, {"a.avi-2", "a.avi"}},
        {{{"a.avi", "/v/a.avi"}}, {"/x/a.avi", "/w/a.avi", "/v/a.avi"}, {"a.avi-2", "a.avi-3", "a.avi"}},
        // A folder of no recorded input is not listed, and is free.
        {{}, {"/w/a.avi"}, {"a.avi"}},
    };
    for (const auto& [taken, inputs, names] : cases)
        EXPECT_EQ(batch::folderNames(inputs, taken), names) << inputs.front();
}
