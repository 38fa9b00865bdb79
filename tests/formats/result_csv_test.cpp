/*
 * Checks the reading, the range check and the writing of result CSV files, using real temporary
 * files. writeTemp puts a text on disk and returns its path, which goes to
 * formats::readKeyframeClasses directly or, where an error is expected, through problemReading,
 * which turns the exception into its message. Messages are compared whole, so a change of wording
 * or of line counting in the reader shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "formats/result_csv.h"

namespace {

std::string writeTemp(const std::string& content)
{
    const auto path = boost::filesystem::temp_directory_path() /
                      boost::filesystem::unique_path("orvane-result-%%%%%%.csv");
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the path is returned. Removing the file is left to the caller.
    std::ofstream(path.string()) << content;
    return path.string();
}

// Gives an empty string when the file reads without error. An exception not derived from
// std::runtime_error passes through and fails the test.
std::string problemReading(const std::string& path)
{
    try {
        formats::readKeyframeClasses(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(ResultFile, KeyframesMustRiseFromLineToLine)
{
    const auto good = writeTemp("Keyframe,Class\n12,0\n40,1\n71,0\n");
    EXPECT_EQ(formats::readKeyframeClasses(good).size(), 3u);
    struct Case {
        const char* content;
        const char* problem; // after the file's name
    };
    const Case cases[] = {
        {"Keyframe,Class\n40,0\n12,1\n", ", line 3: keyframe 12 does not come after keyframe 40"},
        {"Keyframe,Class\n5,0\n9,1\n9,0\n", ", line 4: keyframe 9 does not come after keyframe 9"},
    };
    for (const auto& c : cases) {
        const auto path = writeTemp(c.content);
        EXPECT_EQ(problemReading(path), "result file \"" + path + "\"" + c.problem);
        boost::filesystem::remove(path);
    }
    boost::filesystem::remove(good);
}

TEST(ResultFile, WindowsLineEndsAndAByteOrderMarkReadAsTheFileSaysNothingElse)
{
    // Kept apart from the text that follows: in one literal, "\xBF12" would take the digits 1 and
    // 2 into the hex escape.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string content;
        std::string problem; // empty: reads as the rows 12,0 and 40,1
    };
    // The third case also ends without a line break and must still give its last row.
    const Case cases[] = {
        {"Keyframe,Class\r\n12,0\r\n40,1\r\n", ""},
        {bom + "Keyframe,Class\n12,0\n40,1\n", ""},
        {bom + "Keyframe,Class\r\n12,0\r\n40,1", ""},
        // Only one mark, only before the header, and only a carriage return
        // that ends a line is taken away.
        {bom + bom + "Keyframe,Class\n12,0\n", " does not start with Keyframe,Class"},
        {"Keyframe,Class\n" + bom + "12,0\n", ", line 2: expected <keyframe>,<class>"},
        {"Keyframe,Class\r\n12,0\r\r\n", ", line 2: expected <keyframe>,<class>"},
        {"Keyframe,Class\r\n40,0\r\n12,1\r\n", ", line 3: keyframe 12 does not come after keyframe 40"},
    };
    for (const auto& c : cases) {
        const auto path = writeTemp(c.content);
        if (c.problem.empty()) {
            const auto rows = formats::readKeyframeClasses(path);
            ASSERT_EQ(rows.size(), 2u) << c.content;
            EXPECT_EQ(rows[0].keyframe, 12u);
            EXPECT_EQ(rows[1].keyframe, 40u);
            EXPECT_EQ(rows[1].class_id, 1u);
        } else {
            const std::string prefix = "result file \"" + path + "\"";
            EXPECT_EQ(problemReading(path), prefix + c.problem) << c.content;
        }
        boost::filesystem::remove(path);
    }
}

TEST(ResultFile, AKeyframePastTheLastFrameIsNamed)
{
    // The bound is inclusive: keyframe 11 fits an input of 11 frames and is refused for 10.
    const std::vector<formats::KeyframeClass> entries = {{3, 0}, {10, 1}, {11, 0}};
    EXPECT_NO_THROW(formats::checkKeyframesWithin(entries, 11));
    try {
        formats::checkKeyframesWithin(entries, 10);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "keyframe 11 lies past the end of the input (10 frames)");
    }
}

TEST(ResultFile, WhatIsWrittenReadsBack)
{
    // The empty list must read back as no rows, not as an error. The last keyframe is 2^64 - 1,
    // which a reader going through a signed or floating-point type would not give back.
    const std::vector<std::vector<formats::KeyframeClass>> cases{
        {},
        {{1, 0}},
        {{99, 0}, {155, 1}, {201, 2}, {226, 2}},
        {{7, 12345}, {18446744073709551615u, 0}},
    };
    for (const auto& rows : cases) {
        const auto path = writeTemp(formats::resultCsvText(rows));
        const auto back = formats::readKeyframeClasses(path);
        ASSERT_EQ(back.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(back[k].keyframe, rows[k].keyframe);
            EXPECT_EQ(back[k].class_id, rows[k].class_id);
        }
        boost::filesystem::remove(path);
    }
}
