/*
 * Checks how a trace of CSV rows reaches its file and how doubles become text for it. Making a
 * trace leaves an existing file alone; the first row replaces it, header first, and each row can
 * be read back as soon as addRow returns. When writing fails, the rows are held and go out with
 * the next addRow that succeeds, and until then the path is listed among the failed outputs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <boost/filesystem.hpp>

#include "../support/stage_fixture.h"
#include "../support/folder_contents.h"
#include "../support/output_folder.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "vision/trace_file.h"

namespace fs = boost::filesystem;
using testutil::contentOf;
using testutil::folderListing;

namespace {

class TraceFileTest : public testutil::OutputFolderTest {
protected:
    // Built from the base class's folder, which is initialised before this member.
    fs::path file = folder / "trace.csv";

    std::unique_ptr<vision::TraceFile> traceAt(const fs::path& path)
    {
        return std::make_unique<vision::TraceFile>("SomeStage", "trace_file", path.string(), "A,B");
    }

    // Adds the row and returns what was printed meanwhile.
    static std::string add(vision::TraceFile& trace, const std::string& row)
    {
        testing::internal::CaptureStdout();
        trace.addRow(row);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST(TraceNumber, ReadsBackAsTheSameDouble)
{
    const double third = 1.0 / 3.0;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string text;
    };
    // The text has only the digits that reading back needs: a third takes 16 and
    // 2.8648114998452368 takes 17, while 0.1 does not become 0.10000000000000001. The sign of a
    // NaN is dropped.
    const std::vector<Case> cases = {
        {0.0, "0"},
        {0.1, "0.1"},
        {45.0, "45"},
        {third, "0.3333333333333333"},
        {2.8648114998452368, "2.8648114998452368"},
        {1e300, "1e+300"},
        {-2.5, "-2.5"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vision::traceNumber(c.value), c.text);
        // A NaN compares unequal even to itself, so it is checked by its text alone, as are the
        // infinities.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(vision::traceNumber(c.value).c_str(), nullptr), c.value) << c.text;
        }
    }
}

TEST_F(TraceFileTest, EachRowIsInTheFileAsSoonAsItIsAdded)
{
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the trace is made. Being longer than the new content, it would leave a tail if the file were
    // overwritten without truncation.
    std::ofstream(file.string()) << "an earlier run's trace, longer than this one's\n";
    const auto trace = traceAt(file);
    EXPECT_EQ(contentOf(file), "an earlier run's trace, longer than this one's\n");
    EXPECT_EQ(add(*trace, "1,2"), "");
    EXPECT_EQ(contentOf(file), "A,B\n1,2\n");
    EXPECT_EQ(add(*trace, "3,4"), "");
    EXPECT_EQ(contentOf(file), "A,B\n1,2\n3,4\n");
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"trace.csv"});
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(TraceFileTest, AFailureIsToldOnceAndTheRowsFollowWhenWritingWorksAgain)
{
    // The folder is there when the trace is made and gone by its rows.
    const fs::path later = folder / "later" / "trace.csv";
    fs::create_directories(later.parent_path());
    const auto trace = traceAt(later);
    fs::remove(later.parent_path());
    EXPECT_EQ(add(*trace, "1,2"),
              "Error: cannot write \"" + later.string() + "\": No such file or directory\n");
    // This row fails too, but silently, as the error was printed for the row before it.
    EXPECT_EQ(add(*trace, "3,4"), "");
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{later.string()});

    fs::create_directories(later.parent_path());
    EXPECT_EQ(add(*trace, "5,6"), "");
    EXPECT_EQ(contentOf(later), "A,B\n1,2\n3,4\n5,6\n");
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(TraceFileTest, TheKeyIsOptional)
{
    const auto without = testutil::settingsFrom(R"({"SomeStage": {"other": "x"}})");
    EXPECT_EQ(vision::optionalTraceFile(pipeline::StageSettings(*without, "SomeStage"), "SomeStage",
                                        "A,B"),
              nullptr);
    const auto with = testutil::settingsFrom(R"({"SomeStage": {"trace_file": ")" + file.string() + R"("}})");
    const auto trace =
        vision::optionalTraceFile(pipeline::StageSettings(*with, "SomeStage"), "SomeStage", "A,B");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->path(), file.string());
}
