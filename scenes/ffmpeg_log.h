#pragma once

#include <string>

namespace scenes {

// FFmpeg's libraries write their own lines to standard error, past the
// program's messages; each problem they meet reaches the user through the
// error it returns instead.
void quietFfmpegLog();

// FFmpeg's words for one of its error codes, for the program's messages.
std::string ffmpegErrorText(int code);

} // namespace scenes
