#pragma once

#include <memory>
#include <string>

#include "io/frame_source.h"

namespace io {

// Opens a video file through the video module, which sits beside the
// program and is loaded on the first call. Throws std::runtime_error naming
// the input when the file is no readable video, or the module when it cannot
// be loaded.
std::unique_ptr<FrameSource> openVideo(const std::string& path);

} // namespace io
