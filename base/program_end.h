#pragma once

#include <functional>

namespace base {

// Runs the work of a program's main and ends it as every program ends: the
// status the work returns, or, where it throws, one "Error: ..." line and
// the status of the stop signal (for a stop request) or exit_unusable (for
// any other error). Errors a program ends otherwise it catches first.
int endOfProgram(const std::function<int()>& work);

} // namespace base
