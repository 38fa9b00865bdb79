// Result and trace files as spreadsheet programs save them again: Windows
// line ends and a UTF-8 byte-order mark. Every program that reads them
// reads the same rows as from the file orvane wrote.
#include <gtest/gtest.h>

#include "run_orvane.h"
#include "scene_videos.h"
#include "usage_checks.h"

namespace {

// Turns results and traces into the form a spreadsheet saves and gives both forms to the scene,
// sheet and plot programs. The first test holds the outputs for the two forms against each other;
// the second breaks a row and checks that the error still names the right line. The mark is U+FEFF
// in UTF-8.
const std::string byte_order_mark = "\xEF\xBB\xBF";

// Expects plain "\n" line ends: "3,0\n" becomes "3,0\r\n", but an "\r\n" already there would
// become "\r\r\n".
std::string savedBySpreadsheet(const std::string& text)
{
    std::string saved = byte_order_mark;
    for (const char c : text)
        saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return saved;
}

} // namespace

TEST(SpreadsheetSaved, AResultWithWindowsLineEndsAndAByteOrderMarkReadsAsTheOriginal)
{
    e2e::TempDir dir;
    const std::string original = e2e::sample_result;
    const std::string saved = dir.write("saved.csv", savedBySpreadsheet(e2e::readFile(original)));
    // Were the two files equal, the comparisons below would show nothing.
    ASSERT_NE(e2e::readFile(saved), e2e::readFile(original));

    const auto listed = e2e::runScenes({"list", original, ORVANE_SAMPLE_FRAMES});
    ASSERT_EQ(listed.status, 0) << listed.out;
    const auto listed_saved = e2e::runScenes({"list", saved, ORVANE_SAMPLE_FRAMES});
    EXPECT_EQ(listed_saved.status, 0) << listed_saved.out;
    EXPECT_EQ(listed_saved.out, listed.out);

    for (const auto& result : {original, saved}) {
        const auto sheet = e2e::runProgram(ORVANE_SHEET_BINARY,
                                           {result, ORVANE_SAMPLE_FRAMES, result + ".png"});
        EXPECT_EQ(sheet.status, 0) << result << ": " << sheet.out;
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of both pictures on
    // failure.
    EXPECT_TRUE(e2e::readFile(saved + ".png") == e2e::readFile(original + ".png")) << "the sheets differ";

    // Keyframe is the last column, where a stray "\r" would cling, and Frame the first, where the
    // byte-order mark would. Only frame 3 is marked, in agreement with the short result below.
    const std::string trace = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n"
                              "1,1,0,,,,,0\n2,1,1,1,0,1,1,0\n3,9,1,1,0,1,1,1\n4,0,0,,,,,0\n";
    const std::string traces[] = {dir.write("trace.csv", trace),
                                  dir.write("saved-trace.csv", savedBySpreadsheet(trace))};
    const std::string short_result = "Keyframe,Class\n3,0\n";
    const std::string results[] = {dir.write("short.csv", short_result),
                                   dir.write("saved-short.csv", savedBySpreadsheet(short_result))};
    // Round 0 plots the two files as written, round 1 both as saved again.
    for (int k = 0; k < 2; ++k) {
        const auto plot = e2e::runProgram(
            ORVANE_PLOT_BINARY, {traces[k], dir.file("plot-" + std::to_string(k) + ".png"), "--result", results[k]});
        EXPECT_EQ(plot.status, 0) << traces[k] << ": " << plot.out;
        // Any keyframe read otherwise would be named as one they disagree on.
        EXPECT_EQ(plot.out, "") << traces[k];
    }
}

TEST(SpreadsheetSaved, ABrokenRowOfASavedResultIsNamedByFileAndLine)
{
    e2e::TempDir dir;
    const std::string saved = dir.write("saved.csv", savedBySpreadsheet("Keyframe,Class\n99,0\n155;1\n"));
    const std::string line = "Error: result file \"" + saved + "\", line 3: expected <keyframe>,<class>\n";
    const auto listed = e2e::runScenes({"list", saved, ORVANE_SAMPLE_FRAMES});
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.out, line);
    const auto sheet = e2e::runProgram(ORVANE_SHEET_BINARY, {saved, ORVANE_SAMPLE_FRAMES, dir.file("s.png")});
    EXPECT_EQ(sheet.status, 2);
    EXPECT_EQ(sheet.out, line);
}
