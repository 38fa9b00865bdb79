#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace base {

// A place among a run's frames: a frame number (the first frame being 1, as
// the result file and the scene list count them) or a time in seconds from
// the start of the input, as the scene list's times count it.
struct FramePlace {
    std::uint64_t frame = 0;       // when no time is given
    std::optional<double> seconds; // a time instead of a number
    std::string text;              // as it was given, for messages
};

// The part of an input a run processes: from `start` (the first frame when
// none) to `end` (the last when none), both ends included. A time picks for
// `start` the first frame that starts at or after it, and for `end` the
// last frame that starts before it; the frames' start times are taken to
// the millisecond, as the scene list gives them, so that a scene's Start
// and End Time given back pick exactly that scene's frames.
struct FrameRange {
    std::optional<FramePlace> start, end;
    bool whole() const { return !start && !end; }
};

// Whether a frame that starts at `frame_start` seconds starts at or after
// `seconds`, to the millisecond.
inline bool startsAtOrAfter(double frame_start, double seconds)
{
    return frame_start + 0.0005 >= seconds;
}

} // namespace base
