/*
 * Serialises output lines and status drawing with one lock, under which the installed hooks are
 * called and replaced too.
 */
#include "base/messages.h"

#include <iostream>
#include <mutex>

namespace base {

namespace {

// Built on first use, so it is ready even during static initialisation. Being recursive, it lets a
// hook or draw function take the lock again on its own thread.
std::recursive_mutex& messageMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

struct Hooks {
    std::function<void()> before;
    std::function<void()> after;
};

Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

} // namespace

void printMessage(const std::string& line)
{
    const std::lock_guard<std::recursive_mutex> lock(messageMutex());
    if (hooks().before)
        hooks().before();
    std::cout << (line + "\n") << std::flush;
    if (hooks().after)
        hooks().after();
}

void setMessageHooks(std::function<void()> before, std::function<void()> after)
{
    const std::lock_guard<std::recursive_mutex> lock(messageMutex());
    hooks() = Hooks{std::move(before), std::move(after)};
}

void withMessageLock(const std::function<void()>& draw)
{
    const std::lock_guard<std::recursive_mutex> lock(messageMutex());
    draw();
}

} // namespace base
