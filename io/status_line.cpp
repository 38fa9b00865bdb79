/*
 * Keeps one status line at the end of standard error, and draws only when that is a terminal.
 * `shown` holds the text on screen, and empty means none. The hooks given to base erase the line
 * and draw it again from `shown`, so show and finish change that text under withMessageLock.
 */
#include "io/status_line.h"

#include <cstdio>
#include <unistd.h>

#include "base/messages.h"

namespace io {

StatusLine::StatusLine() : enabled(isatty(STDERR_FILENO) == 1), last_draw(std::chrono::steady_clock::now())
{
    if (enabled)
        base::setMessageHooks([this] { erase(); }, [this] { redraw(); });
}

StatusLine::~StatusLine()
{
    if (!enabled || finished)
        return;
    // Left unfinished, as when an error ends the work: the error stands
    // alone, not after a stale status.
    base::withMessageLock([&] {
        erase();
        shown.clear();
    });
    // The hooks hold `this`, so they must be gone before the object is.
    base::setMessageHooks(nullptr, nullptr);
}

bool StatusLine::due(bool force)
{
    if (!enabled || finished)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw < std::chrono::milliseconds(250))
        return false;
    // A forced draw restarts the 250 ms as well.
    last_draw = now;
    return true;
}

void StatusLine::show(const std::string& line)
{
    if (!enabled || finished)
        return;
    base::withMessageLock([&] {
        // Must come before `shown` changes: erase does nothing when the text is empty.
        erase();
        shown = line;
        redraw();
    });
}

void StatusLine::finish(const std::string& line)
{
    if (!enabled || finished)
        return;
    base::withMessageLock([&] {
        erase();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        // With the text empty, the hooks draw nothing even before they are removed below.
        shown.clear();
        finished = true;
    });
    base::setMessageHooks(nullptr, nullptr);
}

void StatusLine::erase()
{
    if (shown.empty())
        return;
    // Back to the start of the line and clear it.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void StatusLine::redraw()
{
    if (shown.empty())
        return;
    // No newline is written, so the cursor stays on the line and erase can clear it.
    std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace io
