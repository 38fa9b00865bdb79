#pragma once

#include "command_line/program_usage.h"
#include "scenes/clip_audio.h"

namespace scenes {

// split --copy: each scene's packets copied into a clip of its own, from
// the keyframe at or before the scene's first frame to its last frame, with
// the sound stored for that time; messages and errors as runSplit's.
void runCopySplit(const command_line::CommandLineWords& words, AudioChoice audio);

// Throws command_line::CommandLineProblem for an option that --copy cannot
// take (--codec, --quality, which are for clips encoded anew).
void checkCopyOptions(const command_line::CommandLineWords& words);

} // namespace scenes
