/*
 * Checks that run reports survive being written by formats::runReportText and read by
 * formats::readRunReport, and how reports with absent or malformed fields are treated. The tests
 * start from a report's generated text, in places cut or alter it, and put it on disk through
 * ReportFile before reading it back. The edits search for exact pieces of that text, so they
 * depend on its field order, indentation and spacing. A change to the layout in the writer has to
 * be followed here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include <boost/optional/optional_io.hpp>

#include "formats/run_report.h"

namespace {

// Owns a unique path in the temporary folder for the length of a test. The file itself appears
// with the first write, and the destructor removes it even when a failed ASSERT leaves the test
// early.
class ReportFile {
public:
    ReportFile() : path((boost::filesystem::temp_directory_path() /
                         boost::filesystem::unique_path("orvane-report-%%%%-%%%%.json"))
                            .string())
    {
    }
    ~ReportFile() { boost::filesystem::remove(path); }
    // Replaces whatever an earlier write left, so one object can serve a whole loop. Binary mode
    // keeps \n and \r\n as given on platforms that would translate them, and the temporary stream
    // is closed before the call returns.
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    const std::string path;
};

} // namespace

TEST(RunReport, ReadsBackWhatWasWritten)
{
    formats::RunReport interrupted;
    interrupted.frames = 57;
    interrupted.skipped_files = 2;
    interrupted.keyframes = 3;
    interrupted.classes = 2;
    interrupted.seconds = 4.25;
    interrupted.exit_status = 130;
    interrupted.stopped = formats::run_stopped_interrupted;
    interrupted.error = "Run interrupted by SIGINT after 57 frames";
    interrupted.settings_overrides = {"ProcessTracksStage.weighting=5", "WriteTagsStage.filename=a \"b\".csv"};
    interrupted.first_frame = 125;
    interrupted.last_frame = 181;
    interrupted.input = "clips/a b.mp4";
    interrupted.pipeline = "/examples/feature-classes.xml";
    interrupted.settings = "C:\\runs\\\"s\".json";
    // Sets just two fields, so the others must come back with their defaults, including a range of
    // frames that was never given. Its frame count is the largest 64-bit value, which would lose
    // digits if read as a double.
    formats::RunReport unclassed;
    unclassed.frames = 18446744073709551615u;
    unclassed.stopped = formats::run_stopped_input_ended;
    formats::RunReport quoted;
    quoted.exit_status = 2;
    quoted.stopped = formats::run_stopped_configuration;
    quoted.error = "input \"a\\b\tc\" is neither a folder nor a readable video";
    const ReportFile file;
    const formats::RunReport reports[] = {interrupted, unclassed, quoted};
    // The loop variable has to be a reference: the check below tells the last report by its
    // address, and a copy would never match.
    for (const auto& report : reports) {
        // The last as an editor elsewhere may save it again.
        const bool saved_again = &report == &reports[2];
        std::string text = formats::runReportText(report);
        // The quoted report's texts hold a tab but no line feed, so this changes line ends between
        // fields and nothing inside them.
        if (saved_again)
            boost::algorithm::replace_all(text, "\n", "\r\n");
        file.write((saved_again ? "\xEF\xBB\xBF" : "") + text);
        const auto back = formats::readRunReport(file.path);
        EXPECT_EQ(back.frames, report.frames);
        EXPECT_EQ(back.skipped_files, report.skipped_files);
        EXPECT_EQ(back.keyframes, report.keyframes);
        EXPECT_EQ(back.classes, report.classes);
        EXPECT_DOUBLE_EQ(back.seconds, report.seconds);
        EXPECT_EQ(back.exit_status, report.exit_status);
        EXPECT_EQ(back.stopped, report.stopped);
        EXPECT_EQ(back.error, report.error);
        EXPECT_EQ(back.settings_overrides, report.settings_overrides);
        EXPECT_EQ(back.first_frame, report.first_frame);
        EXPECT_EQ(back.last_frame, report.last_frame);
        EXPECT_EQ(back.input, report.input);
        EXPECT_EQ(back.pipeline, report.pipeline);
        EXPECT_EQ(back.settings, report.settings);
    }
}

// Reports of earlier versions end before the fields added since.
TEST(RunReport, FieldsThatEarlierReportsLackReadAsEmpty)
{
    formats::RunReport report;
    report.settings_overrides = {"A.b=1"};
    report.input = "frames";
    report.pipeline = "p.xml";
    report.settings = "s.json";
    const std::string whole = formats::runReportText(report);
    const struct {
        std::string first_lacking;
        bool has_overrides;
    } cases[] = {{"settings_overrides", false}, {"input", true}};
    const ReportFile file;
    for (const auto& c : cases) {
        std::string text = whole;
        // The search starts at the comma that ends the field before, so the comma is cut as well;
        // left in place, it would stand before the closing brace and spoil the JSON.
        const auto field = text.find(",\n    \"" + c.first_lacking + "\"");
        ASSERT_NE(field, std::string::npos) << text;
        // Cuts up to the last brace, which closes the object. Every field from the named one on
        // goes: cutting at "input" keeps settings_overrides, while cutting at "settings_overrides"
        // takes input, pipeline and settings too.
        text.erase(field, text.rfind('}') - field);
        file.write(text + "\n");
        const auto back = formats::readRunReport(file.path);
        EXPECT_EQ(back.settings_overrides.empty(), !c.has_overrides) << text;
        EXPECT_EQ(back.input, "") << text;
        EXPECT_EQ(back.pipeline, "") << text;
        EXPECT_EQ(back.settings, "") << text;
    }
}

// A report of an earlier version, without the range it ran, still reads.
TEST(RunReport, AReportWithoutTheFramesRunReadsAsNone)
{
    formats::RunReport report;
    // The count stays in the text, so the checks below also show that a lacking range is not
    // worked out from it as 1 to 270.
    report.frames = 270;
    report.first_frame = 1;
    report.last_frame = 270;
    std::string text = formats::runReportText(report);
    const std::size_t range = text.find(",\n    \"first_frame\"");
    ASSERT_NE(range, std::string::npos);
    // The cut takes the rest of the text with it, closing brace included, so the brace is put
    // back.
    text = text.substr(0, range) + "\n}\n";
    const ReportFile file;
    file.write(text);
    const auto back = formats::readRunReport(file.path);
    EXPECT_EQ(back.frames, 270u);
    EXPECT_FALSE(back.first_frame);
    EXPECT_FALSE(back.last_frame);
}

TEST(RunReport, WhatIsNoReportIsRefusedNamingTheFile)
{
    const ReportFile file;
    formats::RunReport report;
    report.stopped = formats::run_stopped_input_ended;
    const std::string whole = formats::runReportText(report);
    const struct {
        std::string text, problem; // after the file's name
    } cases[] = {
        {"", ": line 1: expected value"},
        {"{\"frames\": 1}", ": \"skipped_files\" is missing or no text"},
        {std::string(whole).replace(whole.find("\"frames\": 0"), 11, "\"frames\": -5"),
         ": \"frames\" is no whole number: \"-5\""},
        {std::string(whole).replace(whole.find("\"settings_overrides\": []"), 24, "\"settings_overrides\": \"A.b=1\""),
         ": \"settings_overrides\" is no list of texts"},
        {std::string(whole).replace(whole.find("\"settings_overrides\": []"), 24, "\"settings_overrides\": [[\"A.b=1\"]]"),
         ": \"settings_overrides\" is no list of texts"},
    };
    for (const auto& c : cases) {
        file.write(c.text);
        try {
            formats::readRunReport(file.path);
            // Records the failure and goes on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "run report \"" + file.path + "\"" + c.problem);
        }
    }
}
