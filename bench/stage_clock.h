#pragma once

// What the timing tools share: their clock, and a stage's readable class
// name for their tables.

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>

#include "pipeline/stage.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string className(const pipeline::Stage& stage)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(stage).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(stage).name();
    std::free(readable);
    return name;
}

} // namespace bench
