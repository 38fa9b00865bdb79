#include "app/progress.h"

#include <cstdio>
#include <unistd.h>

#include "pipeline/run_counters.h"

namespace app {

Progress::Progress(std::size_t expected_frames)
    : enabled(isatty(STDERR_FILENO) == 1), expected_frames(expected_frames),
      start(std::chrono::steady_clock::now()), last_draw(start)
{
}

Progress::~Progress()
{
    if (enabled && drawn) {
        update(true);
        std::fputc('\n', stderr);
    }
}

void Progress::update(bool force)
{
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw < std::chrono::milliseconds(250))
        return;
    last_draw = now;
    drawn = true;

    const auto& counters = pipeline::runCounters();
    const auto frames = counters.frames_done.load();
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    if (expected_frames > 0)
        std::fprintf(stderr, "\rframes %llu/%zu  %.1f fps  keyframes %llu ",
                     static_cast<unsigned long long>(frames), expected_frames, rate,
                     static_cast<unsigned long long>(counters.keyframes.load()));
    else
        std::fprintf(stderr, "\rframes %llu  %.1f fps  keyframes %llu ",
                     static_cast<unsigned long long>(frames), rate,
                     static_cast<unsigned long long>(counters.keyframes.load()));
    std::fflush(stderr);
}

} // namespace app
