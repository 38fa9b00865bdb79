/*
 * Writes class trace rows to a temporary file, reads them back and compares them field by field,
 * then checks that a row mixing the two kinds is refused with its line number. Absent values are
 * boost::none in memory and empty fields in the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "formats/class_trace.h"

TEST(ClassTraceFile, WhatIsWrittenReadsBack)
{
    // A founding row, a comparison that joins, one that does not, and one
    // with nothing to measure.
    std::vector<formats::ClassTraceRow> rows(4);
    // The values are keyframe, tag, class, distance, limit and verdict. A founding row has no tag,
    // distance or verdict.
    rows[0] = {99, boost::none, 0, boost::none, 45.0, boost::none};
    rows[1] = {155, 99, 0, 12.345678901234567, 45.0, true};
    rows[2] = {201, 99, 0, 0.1, 0.05, false};
    // The largest 64-bit unsigned number, which would not survive a detour through a double. This
    // row has a tag and a verdict but no distance, and is still a comparison.
    rows[3] = {18446744073709551615u, 155, 1, boost::none, 45.0, false};
    const auto path = (boost::filesystem::temp_directory_path() /
                       boost::filesystem::unique_path("orvane-class-trace-%%%%-%%%%.csv"))
                          .string();
    {
        // The block ends the stream's life, so the file is complete before it is read.
        std::ofstream out(path, std::ios::binary);
        // The lines end in CR LF here and in a bare LF in the refused file below; the reader has
        // to take both.
        out << formats::class_trace_header << "\r\n";
        for (const auto& row : rows)
            out << formats::classTraceRowText(row) << "\r\n";
    }
    const auto back = formats::readClassTrace(path);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back[k].keyframe, rows[k].keyframe);
        EXPECT_EQ(back[k].tag, rows[k].tag);
        EXPECT_EQ(back[k].class_id, rows[k].class_id);
        // Exact equality is meant: the text must carry enough digits to give back the same double.
        EXPECT_EQ(back[k].distance, rows[k].distance);
        EXPECT_EQ(back[k].limit, rows[k].limit);
        EXPECT_EQ(back[k].accepted, rows[k].accepted);
    }
    // A founding row with a verdict is neither kind of row.
    std::ofstream(path, std::ios::binary) << formats::class_trace_header << "\n99,,0,,45,1\n";
    try {
        formats::readClassTrace(path);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "trace file \"" + path + "\", line 2: expected a comparison or a "
                                             "founding row as the header names them");
    }
    boost::filesystem::remove(path);
}
