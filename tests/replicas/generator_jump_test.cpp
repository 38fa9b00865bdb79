#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "replicas/generator_jump.h"

namespace {

std::uint64_t stepped(std::uint64_t state, std::uint64_t draws)
{
    cv::RNG rng(0);
    rng.state = state;
    for (std::uint64_t i = 0; i < draws; ++i)
        rng.next();
    return rng.state;
}

} // namespace

// A jump lands where as many calls of cv::RNG::next() do, from ordinary
// states, from the edges of the modulus (a * 2^32 - 1) and from the states
// above it, which only a program that sets the state by hand can reach.
TEST(GeneratorJump, LandsWhereTheDrawsWouldHaveTakenTheGenerator)
{
    const std::uint64_t modulus = (std::uint64_t{4164903690u} << 32) - 1;
    std::vector<std::uint64_t> states = {0,
                                         1,
                                         0xffffffffu, // a fresh cv::RNG's
                                         0x2a2a2a2au,
                                         0x123456789abcdefULL,
                                         modulus - 1,
                                         modulus,
                                         modulus + 1,
                                         (std::uint64_t{4164903689u} << 32) | 0xffffffffu,
                                         (std::uint64_t{4164903691u} << 32) | 0xffffffffu,
                                         0xffffffffffffffffULL,
                                         0xfffffffe00000000ULL};
    cv::RNG seeds(7);
    for (int i = 0; i < 20; ++i)
        states.push_back((std::uint64_t{seeds.next()} << 32) | seeds.next());
    for (const std::uint64_t state : states)
        for (const std::uint64_t draws : {0u, 1u, 2u, 3u, 255u, 5120u, 3u * 5120u + 7u}) {
            EXPECT_EQ(stepped(state, draws), replicas::advancedGeneratorState(state, draws))
                << "state " << state << ", " << draws << " draws";
        }
}
