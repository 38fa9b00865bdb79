/*
 * Holds the process's one set of run totals, built thread-safely on first call.
 */
#include "pipeline/run_counters.h"

namespace pipeline {

RunCounters& runCounters()
{
    static RunCounters counters;
    return counters;
}

} // namespace pipeline
