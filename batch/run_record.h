#pragma once

#include <string>

#include "formats/batch_status.h"

namespace batch {

// The status file each finished run leaves in its folder, written as one
// atomic replacement only once the run has ended (formats/batch_status.h).
using formats::parseRecord;
using formats::recordText;
using formats::RunRecord;

// What the exit status says of a run: completed (0), interrupted (130, 143:
// stopped in order by SIGINT or SIGTERM), killed (by another signal),
// failed (anything else).
std::string statusOfExit(int exit_code, bool by_signal);

} // namespace batch
