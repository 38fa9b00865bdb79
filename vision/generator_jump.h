#pragma once

#include <cstdint>

namespace vision {

// The state cv::RNG reaches from `state` after `draws` calls of next(),
// without making them. OpenCV's generator multiplies with carry: the state
// `carry * 2^32 + x` becomes `a * x + carry` (a = 4164903690), which is the
// state times a modulo a * 2^32 - 1. So a jump of n draws is one
// multiplication by a^n in that modulus, exact for every state below the
// modulus; the rare states above it (only ever set by hand) are stepped
// until they fall below it.
std::uint64_t advancedGeneratorState(std::uint64_t state, std::uint64_t draws);

} // namespace vision
