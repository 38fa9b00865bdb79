#include "app/progress.h"

#include <cstdio>
#include <unistd.h>

#include "pipeline/messages.h"
#include "pipeline/run_counters.h"

namespace app {

Progress::Progress()
    : enabled(isatty(STDERR_FILENO) == 1), start(std::chrono::steady_clock::now()), last_draw(start)
{
    if (enabled)
        pipeline::setMessageHooks([this] { erase(); }, [this] { redraw(); });
}

Progress::~Progress()
{
    if (enabled)
        pipeline::setMessageHooks(nullptr, nullptr);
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
    if (!enabled || finished)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw < std::chrono::milliseconds(250))
        return;
    last_draw = now;
    const std::string line = text(frames, expected, now);
    pipeline::withMessageLock([&] {
        erase();
        shown = line;
        redraw();
    });
}

void Progress::finish(std::size_t frames, std::size_t expected)
{
    if (!enabled || finished)
        return;
    const std::string line = text(frames, expected, std::chrono::steady_clock::now());
    pipeline::withMessageLock([&] {
        erase();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        shown.clear();
        finished = true;
    });
    pipeline::setMessageHooks(nullptr, nullptr);
}

void Progress::erase()
{
    if (shown.empty())
        return;
    // Back to the start of the line and clear it.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void Progress::redraw()
{
    if (shown.empty())
        return;
    std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace app
