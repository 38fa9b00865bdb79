/*
 * Keeps the latest counts of two phases, counting and then writing, and turns them into one status
 * line. Both update methods store first and draw only when the line is due, so finish() can still
 * show counts that were not drawn before.
 */
#include "scenes/work_progress.h"

#include <cstdio>

namespace scenes {

WorkProgress::WorkProgress(std::string unit) : unit(std::move(unit)), phase_start(std::chrono::steady_clock::now())
{
}

void WorkProgress::counting(std::size_t frames_read, std::size_t expected)
{
    frames = frames_read;
    total = expected;
    if (line.due())
        line.show(text());
}

void WorkProgress::writing(std::size_t frames_done, std::size_t frame_total, std::size_t files_made,
                           std::size_t files_planned)
{
    const bool starting = !writing_phase;
    if (starting) {
        writing_phase = true;
        // The clock restarts here, so the time spent counting does not lower the writing rate.
        phase_start = std::chrono::steady_clock::now();
    }
    // A new phase and each finished file show at once.
    const bool force = starting || files_made != made;
    frames = frames_done;
    total = frame_total;
    // Stored only after `force` has compared it with the earlier count.
    made = files_made;
    planned = files_planned;
    if (line.due(force))
        line.show(text());
}

std::string WorkProgress::text() const
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - phase_start).count();
    // 50 frames in 2 s give 25.0 fps; no elapsed time gives 0 instead of a division by zero.
    const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    // A total of 0 is left out: "frames 50", not "frames 50/0".
    const std::string of_total = total > 0 ? "/" + std::to_string(total) : "";
    char line_text[160];
    if (writing_phase)
        std::snprintf(line_text, sizeof line_text, "frames %zu%s  %.1f fps  %s %zu/%zu", frames,
                      of_total.c_str(), rate, unit.c_str(), made, planned);
    else
        std::snprintf(line_text, sizeof line_text, "counting frames %zu%s  %.1f fps", frames,
                      of_total.c_str(), rate);
    return line_text;
}

void WorkProgress::finish()
{
    line.finish(text());
}

} // namespace scenes
