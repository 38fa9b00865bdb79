#pragma once

#include <cstdint>

namespace pipeline {

// The number the input gives a run's first frame: 1, or where the range of
// it that the run processes starts. Set by the driver before the frames
// run; the stages number the frames they see from it, so that a run over
// part of an input names its frames as a run over all of it does.
void setFirstFrameNumber(std::uint64_t number);
std::uint64_t firstFrameNumber();

// The number of the frame after frame `number`; after 0 (no frame yet),
// firstFrameNumber().
inline std::uint64_t nextFrameNumber(std::uint64_t number)
{
    return number == 0 ? firstFrameNumber() : number + 1;
}

} // namespace pipeline
