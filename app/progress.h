#pragma once

#include <chrono>
#include <cstddef>

namespace app {

// A one-line progress display on standard error, shown only when standard
// error is a terminal so that logs and pipes stay clean. Standard output is
// never touched.
class Progress {
public:
    explicit Progress(std::size_t expected_frames);
    ~Progress();

    // Redraws at most a few times a second.
    void update(bool force = false);

private:
    bool enabled;
    std::size_t expected_frames;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_draw;
    bool drawn = false;
};

} // namespace app
