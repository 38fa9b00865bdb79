#pragma once

#include <chrono>
#include <string>

namespace io {

// One line of status on standard error, drawn only when standard error is a
// terminal so that logs and pipes stay clean. Messages on standard output
// erase it first and draw it again after them, so that a terminal showing
// both stays readable. Each program words its own line.
class StatusLine {
public:
    StatusLine();
    // Erases a line that was never finished.
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Whether a redraw is due now: at most a few a second, always when
    // forced, never once finished or when there is no terminal. A true
    // answer counts as the redraw.
    bool due(bool force = false);

    void show(const std::string& line);

    // Draws `line` on a line of its own and steps out of the way: whatever
    // is printed next stands below it.
    void finish(const std::string& line);

private:
    void erase();
    void redraw();

    bool enabled;
    bool finished = false;
    std::chrono::steady_clock::time_point last_draw;
    std::string shown; // what the line shows now; guarded by the message lock
};

} // namespace io
