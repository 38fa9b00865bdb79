#pragma once

#include <string>
#include <vector>

namespace io {

// True when `a` comes before `b` with runs of digits compared as numbers,
// so frame_2 sorts before frame_10. Ties fall back to plain byte order.
bool naturalLess(const std::string& a, const std::string& b);

// The regular files directly inside `folder` (symbolic links followed,
// subfolders skipped), in natural order of their names. Throws
// std::runtime_error naming the folder when it cannot be listed.
std::vector<std::string> listFrameFiles(const std::string& folder);

} // namespace io
