// orvane --report: what a run did, for programs to read, and nothing
// else of the run changed by asking for it.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "formats/result_csv.h"
#include "formats/run_report.h"
#include "run_orvane.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

// One example name picks both files: "keyframes" gives keyframes.xml and keyframes.json. No
// argument names the result, which the tests look for in the run's working directory.
std::vector<std::string> exampleRun(const std::string& example, const std::string& input)
{
    return {"-p", examples + "/" + example + ".xml", "-s", examples + "/" + example + ".json", "-i", input};
}

// The list is taken by value, so the caller's stays as it was. A relative report name lands in the
// working directory of the run, where the tests then read it.
std::vector<std::string> withReport(std::vector<std::string> arguments, const std::string& report)
{
    arguments.insert(arguments.end(), {"--report", report});
    return arguments;
}

} // namespace

TEST(OrvaneReport, SaysWhatTheRunDidAndChangesNothingElse)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("frames"), 120);
    // Not a frame, so it has to show up as the one skipped file and not among the 120 frames.
    dir.write("frames/notes.txt", "no frame");
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto plain = e2e::runOrvane(exampleRun("feature-classes", dir.file("frames")), options);
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::string plain_result = e2e::readFile(dir.file("feature-classes.csv"));
    // The first result has to go: if the second run wrote none, the old file would still be there
    // and compare equal to itself.
    boost::filesystem::remove(dir.file("feature-classes.csv"));

    const auto reported =
        e2e::runOrvane(withReport(exampleRun("feature-classes", dir.file("frames")), "report.json"), options);
    ASSERT_EQ(reported.status, 0) << reported.out;
    EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")), plain_result);
    // The last line gives the speed, which differs from run to run, so it is checked for its
    // prefix and dropped before the outputs are compared. EXPECT is used because ASSERT needs a
    // function returning void.
    auto all_but_rate = [](const std::string& out) {
        auto lines = e2e::lines(out);
        EXPECT_EQ(lines.back().rfind("fps: ", 0), 0u) << out;
        lines.pop_back();
        return lines;
    };
    EXPECT_EQ(all_but_rate(reported.out), all_but_rate(plain.out));

    const auto report = formats::readRunReport(dir.file("report.json"));
    const auto rows = formats::readKeyframeClasses(dir.file("feature-classes.csv"));
    // Keyframes can share a class, so the set counts distinct ones: rows of classes 0, 1 and 0
    // make three keyframes but two classes.
    std::set<std::uint64_t> classes;
    for (const auto& row : rows)
        classes.insert(row.class_id);
    EXPECT_EQ(report.frames, 120u);
    EXPECT_EQ(report.skipped_files, 1u);
    EXPECT_EQ(report.keyframes, rows.size());
    EXPECT_EQ(report.classes, boost::make_optional<std::uint64_t>(classes.size()));
    EXPECT_GT(report.seconds, 0.0);
    EXPECT_EQ(report.exit_status, 0);
    EXPECT_EQ(report.stopped, formats::run_stopped_input_ended);
    EXPECT_EQ(report.error, "");
    // The files as the command line named them.
    EXPECT_EQ(report.input, dir.file("frames"));
    EXPECT_EQ(report.pipeline, examples + "/feature-classes.xml");
    EXPECT_EQ(report.settings, examples + "/feature-classes.json");

    // A pipeline that writes no result has no classes to tell.
    const auto keyframes_only =
        e2e::runOrvane(withReport(exampleRun("keyframes", dir.file("frames")), "keyframes.json"), options);
    ASSERT_EQ(keyframes_only.status, 0) << keyframes_only.out;
    // The count is absent here, which is not the same as a count of 0.
    EXPECT_EQ(formats::readRunReport(dir.file("keyframes.json")).classes, boost::none);
}

TEST(OrvaneReport, ARunThatCannotStartOrStopsEarlySaysWhy)
{
    e2e::TempDir dir;
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto unreadable = e2e::runOrvane(withReport(exampleRun("feature-classes", dir.file("none")), "r.json"), options);
    EXPECT_EQ(unreadable.status, 2);
    const auto report = formats::readRunReport(dir.file("r.json"));
    EXPECT_EQ(report.exit_status, 2);
    EXPECT_EQ(report.stopped, formats::run_stopped_configuration);
    // The report holds the bare message; the program's whole output is that message between
    // "Error: " and a newline.
    EXPECT_EQ("Error: " + report.error + "\n", unreadable.out);
    EXPECT_EQ(report.frames, 0u);

    // A long run, stopped once it has written a result.
    e2e::linkLoopedSampleFrames(dir.file("long"), 5000);
    options.signal_number = SIGINT;
    // The folder is fresh and the refused run above is expected to leave no result, so the file
    // appears only once this run has written it. With 5000 frames to go through, there is still a
    // run left to interrupt.
    options.signal_when = [&] { return boost::filesystem::exists(dir.file("feature-classes.csv")); };
    const auto interrupted =
        e2e::runOrvane(withReport(exampleRun("feature-classes", dir.file("long")), "i.json"), options);
    // 128 plus 2, the number of SIGINT: the program catches the signal and exits by itself, as
    // death by the signal would give status -1.
    ASSERT_EQ(interrupted.status, 130) << interrupted.out;
    const auto stopped = formats::readRunReport(dir.file("i.json"));
    EXPECT_EQ(stopped.exit_status, 130);
    EXPECT_EQ(stopped.stopped, formats::run_stopped_interrupted);
    // An interrupted run may have printed other lines first, so only the last one is compared.
    EXPECT_EQ("Error: " + stopped.error, e2e::lines(interrupted.out).back());
    EXPECT_EQ(stopped.error, "Run interrupted by SIGINT after " + std::to_string(stopped.frames) + " frames");
    // The run goes on until the signal reaches it, so the exact count varies and only a lower
    // bound can be checked.
    EXPECT_GE(stopped.frames, 99u) << "the first cut is at frame 99";
    // The report must agree with the rows that are in the file after the interruption.
    EXPECT_EQ(stopped.keyframes, formats::readKeyframeClasses(dir.file("feature-classes.csv")).size());
}

TEST(OrvaneReport, AReportThatCannotBeWrittenIsRefusedBeforeTheFirstFrame)
{
    e2e::TempDir dir;
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    // The frames and the example are good ones, so the missing folder "absent" is the only reason
    // to refuse the run.
    const auto run = e2e::runOrvane(
        withReport(exampleRun("feature-classes", ORVANE_SAMPLE_FRAMES), dir.file("absent/r.json")), options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "Error: cannot write the run report \"" + dir.file("absent/r.json") +
                           "\": No such file or directory\n");
    EXPECT_FALSE(boost::filesystem::exists(dir.file("feature-classes.csv")));
}
