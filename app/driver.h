#pragma once

namespace app {

// The whole orvane command: returns the process's exit status.
int runApplication(int argc, const char* const argv[]);

} // namespace app
