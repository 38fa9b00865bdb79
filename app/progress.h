#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace app {

// A one-line progress display on standard error, shown only when standard
// error is a terminal so that logs and pipes stay clean. Messages on standard
// output erase it first and draw it again after them, so that a terminal
// showing both stays readable.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Redraws at most a few times a second. `expected` is 0 when the number
    // of frames is not known.
    void update(std::size_t frames, std::size_t expected, bool force = false);

    // Draws the final state on a line of its own and steps out of the way:
    // whatever is printed next stands below it.
    void finish(std::size_t frames, std::size_t expected);

private:
    std::string text(std::size_t frames, std::size_t expected,
                     std::chrono::steady_clock::time_point now) const;
    void erase();
    void redraw();

    bool enabled;
    bool finished = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_draw;
    std::string shown; // what the line shows now; guarded by the message lock
};

} // namespace app
