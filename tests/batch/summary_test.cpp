/*
 * Checks the summary CSV as one exact string: a field holding a comma or quote is wrapped in
 * quotes, with inner quotes doubled, so b,c.avi becomes "b,c.avi", and missing figures remain as
 * empty fields.
 */
#include <gtest/gtest.h>

#include "batch/summary.h"

TEST(Summary, QuotesInputsAndFoldersThatHoldCommasOrQuotes)
{
    const std::vector<batch::SummaryRow> rows{
        {"clips/a.avi", "completed", "0", "270", "4", "3", "1.20", "a.avi"},
        {"clips/b,c.avi", "failed", "2", "", "", "", "0.30", "b,c.avi"},
        {"say \"hi\".avi", "not started", "", "", "", "", "", "say \"hi\".avi"},
    };
    EXPECT_EQ(batch::summaryCsv(rows), "Input,Status,Exit Code,Frames,Keyframes,Classes,Seconds,Folder\n"
                                       "clips/a.avi,completed,0,270,4,3,1.20,a.avi\n"
                                       "\"clips/b,c.avi\",failed,2,,,,0.30,\"b,c.avi\"\n"
                                       "\"say \"\"hi\"\".avi\",not started,,,,,,\"say \"\"hi\"\".avi\"\n");
}
