#pragma once

#include <memory>
#include <string>

#include "io/frame_source.h"

namespace io {

// Opens a video file through the video module, loaded on the first call:
// from <prefix>/lib/<triplet>/orvane for a program installed in
// <prefix>/bin, from beside the program in the build. Throws std::runtime_error naming the
// input when the file is no readable video, or the module's places when it
// is found in neither or cannot be loaded.
// Only the frames of `range` are read (see VideoStream::keepRange).
std::unique_ptr<FrameSource> openVideo(const std::string& path, const base::FrameRange& range = {});

} // namespace io
