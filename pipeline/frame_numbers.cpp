/*
 * Keeps the first frame's number in one process-wide atomic, which is 1 until set.
 */
#include "pipeline/frame_numbers.h"

#include <atomic>

namespace pipeline {

namespace {

std::atomic<std::uint64_t> first_frame_number{1};

} // namespace

void setFirstFrameNumber(std::uint64_t number)
{
    first_frame_number = number;
}

std::uint64_t firstFrameNumber()
{
    return first_frame_number;
}

} // namespace pipeline
