#pragma once

#include <stdexcept>
#include <string>

namespace base {

// How every program answers SIGINT and SIGTERM. The first asks for an
// orderly stop, which the program looks for between steps of its work. One
// that comes within a second of the request taken last is the same request
// delivered twice: `timeout` and a kill of a whole process group send it to
// the program and to its children alike. One that comes later ends the
// program at once, though not before its registered temporary files are
// removed (base/temporary_files.h), so that nothing is left that its next
// run would keep.
//
// A program that runs others may take a later request as a request instead
// and pass it on: its children then end at once, and it ends as soon as
// they have.
enum class LaterStopRequest { ends_the_program, is_counted };

void watchStopSignals(LaterStopRequest later = LaterStopRequest::ends_the_program);

constexpr long long stop_repeat_window_ms = 1000;

// The signal of the request taken last, or 0 when none came.
int stopSignal() noexcept;

// How many requests were taken, repeats not counted.
int stopRequests() noexcept;

// Milliseconds since the request taken last, or -1 when none came.
long long millisecondsSinceStopRequest() noexcept;

// The monotonic time in nanoseconds that the window is measured by; tests
// put a clock of their own in its place so that they need not wait. It
// must be safe to call in a signal handler. nullptr restores the system's.
using MonotonicClock = long long (*)() noexcept;
void useStopClock(MonotonicClock clock) noexcept;

// The policy on its own, for one signal at time `now_ns` given the state
// so far; what the handler does with each outcome is above.
enum class StopVerdict { first_request, repeat, later_request };
StopVerdict judgeStopSignal(int requests_so_far, long long last_request_ns, long long now_ns) noexcept;

// For work that stops by unwinding: thrown by throwIfStopRequested.
class StopRequested : public std::runtime_error {
public:
    explicit StopRequested(int signal_number);
    int signal_number;
};

void throwIfStopRequested();

// "SIGINT", "SIGTERM", or the signal's number.
std::string signalName(int signal_number);

} // namespace base
