/*
 * Builds the run's progress line and hands it to the status line. Progress keeps the start time
 * and combines the caller's frame numbers with the shared run counters; progressText does the
 * formatting from plain values alone.
 */
#include "app/progress.h"

#include <cstdio>

#include "pipeline/run_counters.h"

namespace app {

Progress::Progress() : start(std::chrono::steady_clock::now())
{
}

namespace {

// A rate over fewer frames, or less time, is mostly the run's start.
const std::uint64_t frames_for_a_rate = 25;
const double seconds_for_a_rate = 1.0;

} // namespace

// For example, 30 frames of 100, 29 done, 3 keyframes and 2 seconds give "frames 30/100  14.5 fps
// keyframes 3".
std::string progressText(std::size_t frames, std::size_t expected, std::uint64_t done,
                         std::uint64_t keyframes, double seconds, bool finished)
{
    std::string line = "frames " + std::to_string(frames);
    if (expected > 0)
        line += "/" + std::to_string(expected);
    const bool measured = done >= frames_for_a_rate || seconds >= seconds_for_a_rate || finished;
    // Even a finished run shows no rate when nothing was done or no time passed, which also avoids
    // dividing by zero.
    if (measured && done > 0 && seconds > 0) {
        char rate[48];
        std::snprintf(rate, sizeof rate, "  %.1f fps", static_cast<double>(done) / seconds);
        line += rate;
    }
    return line + "  keyframes " + std::to_string(keyframes);
}

std::string Progress::text(std::size_t frames, std::size_t expected, bool finished) const
{
    const auto& counters = pipeline::runCounters();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return progressText(frames, expected, counters.frames_done.load(), counters.keyframes.load(), seconds,
                        finished);
}

void Progress::update(std::size_t frames, std::size_t expected, bool force)
{
    // The text is composed only when a redraw is due, so frequent calls stay cheap.
    if (line.due(force))
        line.show(text(frames, expected, false));
}

void Progress::finish(std::size_t frames, std::size_t expected)
{
    line.finish(text(frames, expected, true));
}

} // namespace app
