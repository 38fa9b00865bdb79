#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "io/status_line.h"

namespace scenes {

// The progress of split and images on the status line (io::StatusLine): the
// first pass counting the frames, then the frames gone through and the
// files (`unit`: "clips", "images") made so far.
class WorkProgress {
public:
    explicit WorkProgress(std::string unit);

    void counting(std::size_t frames, std::size_t expected);
    void writing(std::size_t frames, std::size_t total, std::size_t made, std::size_t planned);

    // Draws the last state on a line of its own.
    void finish();

private:
    std::string text() const;

    io::StatusLine line;
    std::string unit;
    bool writing_phase = false;
    std::size_t frames = 0, total = 0, made = 0, planned = 0;
    std::chrono::steady_clock::time_point phase_start;
};

} // namespace scenes
