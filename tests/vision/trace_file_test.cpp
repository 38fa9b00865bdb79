#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(vision::traceNumber(c.value).c_str(), nullptr), c.value) << c.text;
        }
    }
}

TEST_F(TraceFileTest, NothingIsCreatedBeforeTheFirstRow)
{
    const auto trace = traceAt(file);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(trace->path(), file.string());
}

TEST_F(TraceFileTest, EachRowIsInTheFileAsSoonAsItIsAdded)
{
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

TEST_F(TraceFileTest, AFileThatCannotBeWrittenIsRefusedBeforeTheFirstRow)
{
    const auto plain = folder / "plain";
    std::ofstream(plain.string()) << "a file, no folder\n";
    fs::create_directories(folder / "taken.csv");
    struct Case {
        fs::path path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "the file name is empty"},
        {folder / "absent" / "trace.csv",
         "cannot write \"" + (folder / "absent" / "trace.csv").string() + "\": No such file or directory"},
        {plain / "trace.csv", "cannot write \"" + (plain / "trace.csv").string() + "\": Not a directory"},
        {folder / "taken.csv", "cannot write \"" + (folder / "taken.csv").string() + "\": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            traceAt(c.path);
            ADD_FAILURE() << "the trace was made";
        } catch (const pipeline::UnusableSettingError& error) {
            EXPECT_EQ(error.stage(), "SomeStage");
            EXPECT_EQ(error.key(), "trace_file");
            EXPECT_EQ(std::string(error.what()), c.reason);
        }
    }
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"plain", "taken.csv"}));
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
    EXPECT_EQ(add(*trace, "3,4"), "");
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{later.string()});

    fs::create_directories(later.parent_path());
    EXPECT_EQ(add(*trace, "5,6"), "");
    EXPECT_EQ(contentOf(later), "A,B\n1,2\n3,4\n5,6\n");
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(TraceFileTest, AWriteThatBreaksOffLeavesOnlyWholeRows)
{
    const auto trace = traceAt(file);
    add(*trace, "first row");
    const std::string long_row(300, 'x');

    // A file size limit makes the next row break off part of the way; the
    // limit leaves room for the captured output, written to a file too.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto out = add(*trace, long_row);
    const std::string while_limited = contentOf(file);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(out, "Error: cannot write \"" + file.string() + "\": File too large\n");
    EXPECT_EQ(while_limited, "A,B\nfirst row\n");
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{file.string()});

    EXPECT_EQ(add(*trace, "last row"), "");
    EXPECT_EQ(contentOf(file), "A,B\nfirst row\n" + long_row + "\nlast row\n");
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

// A pipe stands for devices too, such as /dev/null: written in place, and
// a pipe without a reader fails at once instead of holding the run.
TEST_F(TraceFileTest, APipeIsWrittenInPlace)
{
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const auto trace = traceAt(file);
    EXPECT_EQ(add(*trace, "1,2"),
              "Error: cannot write \"" + file.string() + "\": No such device or address\n");

    const int reader = open(file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(add(*trace, "3,4"), "");
    char got[64];
    const ssize_t length = read(reader, got, sizeof got);
    close(reader);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              "A,B\n1,2\n3,4\n");
    EXPECT_EQ(fs::status(file).type(), fs::fifo_file);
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
