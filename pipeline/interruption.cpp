/*
 * Keeps the last noted signal in a process-wide atomic that starts at 0; a later signal replaces
 * an earlier one.
 */
#include "pipeline/interruption.h"

#include <atomic>

namespace pipeline {

namespace {

std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free flag");

} // namespace

void noteInterruption(int signal_number) noexcept
{
    received_signal.store(signal_number);
}

int interruption() noexcept
{
    return received_signal.load();
}

} // namespace pipeline
