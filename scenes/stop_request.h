#pragma once

#include <stdexcept>

namespace scenes {

// SIGINT and SIGTERM ask the work to stop at the next frame, so that the
// temporary files go and nothing is left under a final name. A second
// signal ends the process at once.
void catchStopSignals();

// Throws Stopped when a signal asked to stop.
void checkStopRequest();

class Stopped : public std::runtime_error {
public:
    explicit Stopped(int signal_number);
    int signal_number;
};

} // namespace scenes
