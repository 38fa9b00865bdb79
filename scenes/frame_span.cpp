/*
 * Turns a --start and --end range, given as frame numbers or times, into the first and last frame
 * numbers of an input. Both count from 1 and both are included. A range that leaves no frames is
 * an error that names the option and the input.
 */
#include "scenes/frame_span.h"

#include <algorithm>
#include <stdexcept>

#include "base/counted.h"

namespace scenes {

namespace {

std::string inputWords(const InputFrames& frames, const std::string& input)
{
    return (frames.video ? "video \"" : "folder \"") + input + "\"";
}

// The number of the first frame starting at or after the place's time, one
// past the last when none does.
std::size_t firstFrom(const base::FramePlace& place, const InputFrames& frames, const std::string& input,
                      const char* option)
{
    // A folder's frames have no times for orvane, even where --fps gives
    // them here.
    if (!frames.video || frames.starts.size() != frames.count)
        throw std::runtime_error(std::string("--") + option + " " + place.text + " is a time, and the frames of " +
                                 inputWords(frames, input) + " have none: give a frame number");
    // The scan relies on the start times being in rising order.
    std::size_t k = 0;
    while (k < frames.count && !base::startsAtOrAfter(frames.starts[k], *place.seconds))
        ++k;
    return k + 1;
}

} // namespace

FrameSpan spanOfRange(const base::FrameRange& range, const InputFrames& frames, const std::string& input)
{
    // A range with no limits returns at once, so its frames need no times.
    FrameSpan span{1, frames.count, range.whole()};
    if (span.whole)
        return span;
    if (range.start) {
        span.first = range.start->seconds ? firstFrom(*range.start, frames, input, "start") : range.start->frame;
        if (span.first > frames.count)
            throw std::runtime_error("--start " + range.start->text + " lies past the last frame of " +
                                     inputWords(frames, input) + ", which holds " +
                                     base::counted(frames.count, "frame", "frames"));
    }
    if (range.end) {
        // An end time keeps the frames that start before it. With starts 0, 0.04 and 0.08, an end
        // of 0.05 finds frame 3, so the last is 2.
        const std::size_t last =
            range.end->seconds ? firstFrom(*range.end, frames, input, "end") - 1 : range.end->frame;
        // An end past the input is cut to its last frame, while a start past it is an error.
        span.last = std::min<std::size_t>(last, frames.count);
    }
    // Reached only with an end given: without one, `last` is the frame count, which `first` was
    // checked against.
    if (span.last < span.first) {
        if (!range.start)
            throw std::runtime_error("--end " + range.end->text + " leaves no frame of " +
                                     inputWords(frames, input) + " before it");
        throw std::runtime_error("--start " + range.start->text + " and --end " + range.end->text +
                                 " leave no frame of " + inputWords(frames, input) + " between them");
    }
    return span;
}

} // namespace scenes
