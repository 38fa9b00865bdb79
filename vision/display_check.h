#pragma once

#include <chrono>
#include <string>

namespace vision {

// The display variables that are set and not empty, written as a shell would
// set them, DISPLAY first: `DISPLAY=":0"`, `WAYLAND_DISPLAY="wayland-0"` or
// both, space-separated; empty when neither is.
std::string namedDisplay();

// True when DISPLAY or WAYLAND_DISPLAY is set to something non-empty.
bool displayAvailable();

// How long a child trying the display may take before it counts as failed.
constexpr std::chrono::milliseconds display_check_limit{5000};

// Whether highgui can open a window on the display the variables name, found
// by starting its window system in a child process. False when the child fails, is ended by
// a signal, or has not finished within `limit` (it is then killed and
// reaped), and when the run is interrupted meanwhile. Every call tries afresh.
// Throws std::runtime_error when the window module cannot be loaded.
bool windowOpens(std::chrono::milliseconds limit = display_check_limit);

// The process's answer for the display the variables name: false at once
// when they name none; otherwise windowOpens() on the first call for these
// values, with one warning printed when it fails, and the same answer again,
// silently, on every later call. To be called before the process starts any
// thread, as stage constructors are (see windowOpens in the source).
bool displayUsable();

} // namespace vision
