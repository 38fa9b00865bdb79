#pragma once

#include <string>

namespace base {

// Loads one of the programs' modules, the shared objects that keep large
// libraries (FFmpeg's, OpenCV's image files and windows) out of every run
// that does not need them, and returns its entry point `symbol`. A module
// is looked for in the private folder an installed program has it in
// (<prefix>/lib/<triplet>/orvane beside <prefix>/bin, see
// cmake/install.cmake), then beside the program, as in the build. Loaded
// once, it stays for the process's life. Throws std::runtime_error naming
// `what` and where it was looked for, or why it did not load.
void* programModuleEntry(const std::string& file, const char* symbol, const std::string& what);

} // namespace base
