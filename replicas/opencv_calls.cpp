#include "replicas/opencv_calls.h"

#include <cstdlib>
#include <cstring>

namespace replicas {

namespace {

bool chosenByEnvironment()
{
    const char* value = std::getenv("ORVANE_OPENCV_CALLS");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

bool openCvCallsChosen()
{
    // Once: every frame asks, on several threads, and a run must not change
    // its mind half way through.
    static const bool chosen = built_for_opencv_calls || chosenByEnvironment();
    return chosen;
}

} // namespace replicas
