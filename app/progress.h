#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "io/status_line.h"

namespace app {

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
    std::string text(std::size_t frames, std::size_t expected,
                     std::chrono::steady_clock::time_point now) const;

    io::StatusLine line;
    std::chrono::steady_clock::time_point start;
};

} // namespace app
