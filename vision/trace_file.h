#pragma once

#include <memory>
#include <string>

#include "formats/trace_numbers.h"

namespace pipeline {
class StageSettings;
}

namespace vision {

// A CSV that a stage fills with one row per step as a run goes on, to show
// how it reached its decisions.
//
// Rows are appended and handed to the system one at a time, each row in one
// write, rather than the file being replaced whole as the result file is:
// a run can be long, and rewriting everything at every frame would cost
// more with every frame. Appending keeps every moment of the run readable:
// while it goes on, and after it was interrupted or stopped by a failure,
// the file holds one whole row for every step done, never part of one. A
// write that breaks off is cut back to the last whole row. The rows are not
// synced to the disk one by one, which would hold up every frame; the file is
// the trace of the latest run and is made anew by the next one.
//
// Nothing is created before the first row, which empties an earlier file of
// that name and starts with the header, after a note of each setting the
// run was given on the command line (formats/trace_notes.h), if any. A
// write that fails is reported on standard output (once, until one
// succeeds again) and noted in the output status, and the rows not written
// yet are tried again with the next row.
class TraceFile {
public:
    // Throws pipeline::UnusableSettingError for `stage` and `key` when the
    // file cannot be written as things stand (see
    // base::replacementObstacle) or the name is empty.
    TraceFile(const std::string& stage, const std::string& key, std::string path,
              std::string header);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // One row, without its line end.
    void addRow(const std::string& row);

    const std::string& path() const { return file_path; }

private:
    std::string writePending();

    std::string file_path;
    std::string pending; // text not yet in the file, whole rows
    int fd = -1;
    bool regular_file = false;
    long long kept = 0; // length of the whole rows in a regular file
    bool failing = false;
};

// The settings key through which a stage is asked for a trace.
extern const char* const trace_file_key;

// The trace a stage's settings ask for under "trace_file", or nullptr when
// the key is absent.
std::unique_ptr<TraceFile> optionalTraceFile(const pipeline::StageSettings& config,
                                             const std::string& stage, const std::string& header);

// A number as a trace prints it (formats/trace_numbers.h).
using formats::traceNumber;

} // namespace vision
