#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/status_line.h"

namespace app {

// What the progress line says, from what it counts: frames taken of those
// expected (0: not known), frames done, keyframes so far, and the seconds
// since the run began. The rate is of frames done; it is left out until it
// rests on enough frames or time to mean something, as the first frames
// also pay for the run's start, unless `finished`, when it is the run's own.
std::string progressText(std::size_t frames, std::size_t expected, std::uint64_t done,
                         std::uint64_t keyframes, double seconds, bool finished);

// The run's progress on the status line (see io::StatusLine): frames done,
// frames a second, keyframes so far.
class Progress {
public:
    Progress();

    // Redraws at most a few times a second. `expected` is 0 when the number
    // of frames is not known.
    void update(std::size_t frames, std::size_t expected, bool force = false);

    // Draws the final state on a line of its own and steps out of the way:
    // whatever is printed next stands below it.
    void finish(std::size_t frames, std::size_t expected);

private:
    std::string text(std::size_t frames, std::size_t expected, bool finished) const;

    io::StatusLine line;
    std::chrono::steady_clock::time_point start;
};

} // namespace app
