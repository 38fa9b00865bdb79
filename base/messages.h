#pragma once

#include <functional>
#include <string>

namespace base {

// Every line the program has to say goes through here, to standard output,
// from any thread. Each line is written whole, so that lines from the driver
// and the consumer never interleave, and a status display on the terminal
// (the driver's progress line) can step aside for it.
void printMessage(const std::string& line);

// Called around each message while holding the message lock: `before` to
// erase a status line, `after` to draw it again. Empty functions remove the
// hooks. The hooks must not print messages themselves.
void setMessageHooks(std::function<void()> before, std::function<void()> after);

// Runs `draw` under the message lock, so that a status line is never drawn
// while a message is half written.
void withMessageLock(const std::function<void()>& draw);

} // namespace base
