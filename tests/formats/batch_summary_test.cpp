/*
 * Checks that the batch summary and the record of a single run survive being written and read
 * back, and that damaged ones are refused. The summary goes through a temporary file, as its
 * reader takes a path and names it in its errors; the record is handled as text in memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "formats/batch_status.h"
#include "formats/batch_summary.h"

namespace {

// The random part of the name keeps test programs running at the same time from using one
// another's file.
std::string tempPath()
{
    return (boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("orvane-summary-%%%%-%%%%.csv"))
        .string();
}

} // namespace

TEST(BatchSummaryFile, RowsReadBackWhateverTheirNamesHold)
{
    // The names hold what CSV gives a meaning to: a comma, double quotes and a line break, the
    // last making one row span two lines of the file. Empty fields must come back empty rather
    // than vanish.
    const std::vector<formats::SummaryRow> rows{
        {"clips/a.avi", "completed", "0", "270", "4", "3", "1.20", "a.avi"},
        {"clips/b,c.avi", "failed", "2", "", "", "", "0.30", "b,c.avi"},
        {"say \"hi\".avi", "not started", "", "", "", "", "", "say \"hi\".avi"},
        {"two\nlines", "result missing", "0", "9", "1", "1", "0.01", "two\nlines-2"},
        {"", "running", "", "", "", "", "", "input"},
    };
    const auto path = tempPath();
    // The stream is a temporary, so it is closed, and its data written out, at the end of this
    // statement, before the file is read.
    std::ofstream(path, std::ios::binary) << formats::summaryCsv(rows);
    const auto back = formats::readSummaryCsv(path);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back[k].input, rows[k].input);
        EXPECT_EQ(back[k].status, rows[k].status);
        EXPECT_EQ(back[k].exit_code, rows[k].exit_code);
        EXPECT_EQ(back[k].frames, rows[k].frames);
        EXPECT_EQ(back[k].keyframes, rows[k].keyframes);
        EXPECT_EQ(back[k].classes, rows[k].classes);
        EXPECT_EQ(back[k].seconds, rows[k].seconds);
        EXPECT_EQ(back[k].folder, rows[k].folder);
    }

    const std::string header = formats::batch_summary_header;
    for (const std::string& broken : {header + "\na,completed,0,1,1,1,1\n", header + "\n\"a\"b,completed,0,1,1,1,1,a\n",
                                      header + "\n\"a,completed,0,1,1,1,1,a\n"}) {
        std::ofstream(path, std::ios::binary) << broken;
        try {
            formats::readSummaryCsv(path);
            ADD_FAILURE() << broken;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "summary \"" + path + "\", line 2: expected the 8 fields the header names");
        }
    }
    boost::filesystem::remove(path);
}

TEST(BatchStatusFile, ARecordReadsBackAndAPartOfOneIsNone)
{
    formats::RunRecord record;
    record.status = "interrupted";
    record.exit_code = 130;
    record.frames = "57";
    record.keyframes = "1";
    record.classes = "";
    record.seconds = "2.50";
    record.fingerprint = "0123abcd";
    const auto text = formats::recordText(record);
    const auto back = formats::parseRecord(text);
    ASSERT_TRUE(back);
    // Comparing the texts covers every field that recordText writes, without listing them here.
    EXPECT_EQ(formats::recordText(*back), text);
    EXPECT_EQ(back->exit_code, 130);
    EXPECT_EQ(back->classes, "");
    // The text is cut just before its fingerprint, like a record whose writing stopped early. It
    // must give no record instead of one with an empty field.
    EXPECT_FALSE(formats::parseRecord(text.substr(0, text.rfind("fingerprint"))));
}
