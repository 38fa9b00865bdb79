#include "app/progress.h"

#include <cstdio>

#include "pipeline/run_counters.h"

namespace app {

Progress::Progress() : start(std::chrono::steady_clock::now())
{
}

std::string Progress::text(std::size_t frames, std::size_t expected,
                           std::chrono::steady_clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    char line[160];
    const auto keyframes = static_cast<unsigned long long>(pipeline::runCounters().keyframes.load());
    if (expected > 0)
        std::snprintf(line, sizeof line, "frames %zu/%zu  %.1f fps  keyframes %llu", frames,
                      expected, rate, keyframes);
    else
        std::snprintf(line, sizeof line, "frames %zu  %.1f fps  keyframes %llu", frames, rate,
                      keyframes);
    return line;
}

void Progress::update(std::size_t frames, std::size_t expected, bool force)
{
    if (line.due(force))
        line.show(text(frames, expected, std::chrono::steady_clock::now()));
}

void Progress::finish(std::size_t frames, std::size_t expected)
{
    line.finish(text(frames, expected, std::chrono::steady_clock::now()));
}

} // namespace app
