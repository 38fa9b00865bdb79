#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace formats {

// What one run of orvane did, as `orvane --report <file>` leaves it for
// programs to read (orvane-batch does), so that no one has to match the
// words of its messages. A JSON object:
//
//   {"frames": 270, "skipped_files": 0, "keyframes": 4, "classes": 3,
//    "seconds": 1.92, "exit_status": 0, "stopped": "end of input", "error": "",
//    "settings_overrides": ["ProcessTracksStage.weighting=5"],
//    "first_frame": 1, "last_frame": 270,
//    "input": "clip.mp4", "pipeline": "p.xml", "settings": "s.json"}
//
// frames: the frames the stages saw; skipped_files: files of a folder that
// were no readable frame; classes: those of the result written last, null
// when no stage writes a result; stopped: why the run ended, one of the
// run_stopped_* words; error: the run's last error line without "Error: ",
// empty when there was none; settings_overrides: the --set texts the run
// was given, in order (a report written before they were recorded has
// none, and reads as none); first_frame and last_frame: the first and the
// last frame the stages saw, by the input's own numbers (a run given
// --start begins past 1), null when they saw none (and absent from the
// reports of earlier versions, which read back as null); input, pipeline,
// settings: the files the run was given, as its command line named them
// (empty in a report written before they were recorded).
struct RunReport {
    std::uint64_t frames = 0;
    std::uint64_t skipped_files = 0;
    std::uint64_t keyframes = 0;
    boost::optional<std::uint64_t> classes;
    double seconds = 0.0;
    int exit_status = 0;
    std::string stopped;
    std::string error;
    std::vector<std::string> settings_overrides;
    boost::optional<std::uint64_t> first_frame, last_frame;
    std::string input, pipeline, settings;
};

extern const char* const run_stopped_input_ended;   // every frame ran
extern const char* const run_stopped_configuration; // before the first frame
extern const char* const run_stopped_stage_failed;
extern const char* const run_stopped_interrupted;   // by SIGINT or SIGTERM
extern const char* const run_stopped_output_failed; // the result's last write failed

std::string runReportText(const RunReport& report);

// Throws std::runtime_error naming the file, and what it lacks or holds
// that is not a report.
RunReport readRunReport(const std::string& path);

} // namespace formats
