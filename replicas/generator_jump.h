#pragma once

#include <cstdint>

namespace replicas {

// The generator's side of the copy of the flann LSH index (lsh_index.h):
// cv::RNG::next as OpenCV 4.6.0 has it (modules/core/include/opencv2/core/
// operations.hpp), jumped rather than stepped, so that indexes built ahead
// of their turn start from the state FLANN's would. "The same" means the
// same 64-bit state, exactly.
//
// The state cv::RNG reaches from `state` after `draws` calls of next(),
// without making them. OpenCV's generator multiplies with carry: the state
// `carry * 2^32 + x` becomes `a * x + carry` (a = 4164903690), which is the
// state times a modulo a * 2^32 - 1. So a jump of n draws is one
// multiplication by a^n in that modulus, exact for every state below the
// modulus; the rare states above it (only ever set by hand) are stepped
// until they fall below it.
std::uint64_t advancedGeneratorState(std::uint64_t state, std::uint64_t draws);

} // namespace replicas
