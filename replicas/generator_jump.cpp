#include "replicas/generator_jump.h"

namespace replicas {

namespace {

constexpr std::uint64_t multiplier = 4164903690u; // cv::RNG's
constexpr std::uint64_t modulus = (multiplier << 32) - 1;

std::uint64_t step(std::uint64_t state)
{
    return (state & 0xffffffffu) * multiplier + (state >> 32);
}

std::uint64_t multiplyModulo(std::uint64_t a, std::uint64_t b)
{
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % modulus);
}

} // namespace

std::uint64_t advancedGeneratorState(std::uint64_t state, std::uint64_t draws)
{
    // At or above the modulus a state is not its residue. The modulus itself
    // maps to itself; any other such state is below it within two steps.
    while (state >= modulus) {
        if (draws == 0 || state == modulus)
            return state;
        state = step(state);
        --draws;
    }
    std::uint64_t factor = 1;
    std::uint64_t power = multiplier;
    for (; draws > 0; draws >>= 1) {
        if (draws & 1)
            factor = multiplyModulo(factor, power);
        power = multiplyModulo(power, power);
    }
    return multiplyModulo(state, factor);
}

} // namespace replicas
