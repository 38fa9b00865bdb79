/*
 * Writes rows of the keyframe trace to a temporary file and reads them back, expecting each number
 * unchanged. The rows pair absent values with extreme ones, so that both the empty fields and the
 * number formatting are put to the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <boost/filesystem.hpp>

#include <boost/optional/optional_io.hpp>

#include "formats/keyframe_trace.h"

TEST(KeyframeTrace, WhatIsWrittenReadsBackToTheBit)
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<formats::KeyframeTraceRow> rows(4);
    // A window still empty, then filling, then full; a keyframe last.
    rows[0] = {1, 0.0, 0, boost::none, boost::none, boost::none, boost::none, false};
    rows[1] = {2, 0.1, 1, 0.1, 0.0, boost::none, boost::none, false};
    // One third has no finite decimal form, 5e-324 is the smallest positive double, and the limits
    // are infinite; rounding, a flush to zero or a parser without infinities would each show here.
    rows[2] = {3, 12.345678901234567, 20, 1.0 / 3.0, 5e-324, -infinity, infinity, false};
    // The largest 64-bit unsigned number stands in both integer fields, where a detour through a
    // double would change it.
    rows[3] = {18446744073709551615u, 1e300, 18446744073709551615u, 2.5, 0.5, 1.0, 4.0, true};
    const auto path = (boost::filesystem::temp_directory_path() /
                       boost::filesystem::unique_path("orvane-trace-%%%%-%%%%.csv"))
                          .string();
    {
        std::ofstream out(path, std::ios::binary);
        out << formats::keyframe_trace_header << "\n";
        for (const auto& row : rows)
            out << formats::keyframeTraceRowText(row) << "\n";
    }
    const auto back = formats::readKeyframeTrace(path);
    // Removed before the first assertion, since a failing ASSERT leaves the test at once and would
    // leave the file behind.
    boost::filesystem::remove(path);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back[k].frame, rows[k].frame);
        // EXPECT_EQ rather than EXPECT_DOUBLE_EQ, which would let a difference in the last few
        // bits pass.
        EXPECT_EQ(back[k].score, rows[k].score);
        EXPECT_EQ(back[k].window, rows[k].window);
        EXPECT_EQ(back[k].mean, rows[k].mean);
        EXPECT_EQ(back[k].deviation, rows[k].deviation);
        EXPECT_EQ(back[k].low, rows[k].low);
        EXPECT_EQ(back[k].high, rows[k].high);
        EXPECT_EQ(back[k].keyframe, rows[k].keyframe);
    }
}
