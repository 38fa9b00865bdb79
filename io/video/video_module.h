#pragma once

// The video reader is a module of its own, loaded only when a run's input is
// a video file: FFmpeg's libraries bring about a hundred shared libraries
// (the codecs and theirs) that a run on a folder of frames never uses, and
// loading them took most of a run's start-up.
//
// The module's one entry point: opens `path` as a video, decoded on
// `decoder_threads` of FFmpeg's threads and kept to `range`, and returns the
// new source, or null with `problem` set to what went wrong.
#include <string>

#include "io/video/video_frames.h"

extern "C" io::FrameSource* orvaneOpenVideo(const std::string& path, int decoder_threads,
                                            const base::FrameRange& range, io::SayLine say,
                                            std::string& problem);

// The name of that entry point, for dlsym.
#define ORVANE_OPEN_VIDEO_SYMBOL "orvaneOpenVideo"
