#pragma once

namespace scenes {

// FFmpeg's libraries write their own lines to standard error, past the
// program's messages; each problem they meet reaches the user through the
// error it returns instead.
void quietFfmpegLog();

} // namespace scenes
