#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/file_set.h"
#include "base/frame_range.h"
#include "base/output_folder.h"
#include "command_line/program_usage.h"
#include "formats/report_page.h"
#include "formats/result_csv.h"
#include "pictures/keyframe_trace_file.h"
#include "scenes/work_progress.h"

namespace scenes {

// What the report page is made from and where it goes: <folder>/index.html,
// its pictures in <folder>/images/, or every picture inside the page with
// `single_file`.
struct ReportOptions {
    std::string result;
    std::string input;
    std::string folder;
    std::optional<std::string> trace;      // a keyframe trace of the run, for its plot
    std::optional<std::string> run_report; // orvane --report's file of the run
    std::optional<double> fps;             // a folder of frames' rate, for its times
    std::size_t count = 3;                 // images of each scene
    bool single_file = false;
    // The paths the page names for the result and the run report, when
    // they are read from where they will not stay: detect reads them from
    // the folder orvane ran in, and names them where it puts them.
    std::optional<std::string> result_shown, run_report_shown;
    base::FrameRange range;                // orvane --start/--end of the run
};

// The options of `report` as its command line gives them. Throws
// command_line::CommandLineProblem for a value it cannot take.
ReportOptions reportOptions(const command_line::CommandLineWords& words);

// Writes the report page and its pictures as one set of files, replacing
// those of an earlier report into the folder, and says what it wrote.
// Throws as a command's run does (scenes/commands.h).
void writeReport(const ReportOptions& options);

// The report as part of another command's set of files, committed with its
// other outputs: read and written as writeReport does, in three steps.
class StagedReport {
public:
    // Reads every file the page is made from, before the long work, then
    // makes the folders.
    explicit StagedReport(const ReportOptions& options);
    StagedReport(const StagedReport&) = delete;
    StagedReport& operator=(const StagedReport&) = delete;

    // Stages the page and its pictures; the pictures of an earlier report
    // on the input go at the commit.
    void stage(base::FileSet& staged);

    // The set was committed: the folders stay, and it says what it wrote.
    void committed();

private:
    ReportOptions options;
    std::vector<formats::KeyframeClass> keyframes;
    std::optional<std::vector<pictures::TraceRow>> trace;
    std::optional<formats::ReportRun> run;
    base::OutputFolder output, images_output;
    WorkProgress progress;
    std::string done; // what committed() says
};

} // namespace scenes
