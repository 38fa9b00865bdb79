#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken promise of our own code: print it and abort, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// One input holds both configuration files: the pipeline text, a NUL byte,
// then the settings text. Without a NUL the settings text is empty.
inline std::pair<std::string, std::string> splitAtFirstNul(const std::string& input)
{
    const auto nul = input.find('\0');
    if (nul == std::string::npos)
        return {input, ""};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

} // namespace fuzz
