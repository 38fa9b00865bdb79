#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "scenes/input_frames.h"

namespace scenes {

// Called with each wanted frame's number (the first being 1) and its image,
// in frame order, once for each time the frame is wanted.
using FrameTaker = std::function<void(std::size_t frame, const cv::Mat& image)>;
// Called as the frames go by: the frames gone through of `frames.count`.
using FramePassProgress = std::function<void(std::size_t frames_read)>;

// Reads the frames numbered in `wanted` (rising; a number may repeat) from
// the input counted as `frames`: a folder's files one by one, a video in one
// pass. Throws std::runtime_error for a frame file that no longer reads and
// a video that gives fewer frames than counted, and base::StopRequested at a
// stop request.
void readWantedFrames(const std::string& input, const InputFrames& frames,
                      const std::vector<std::size_t>& wanted, const FrameTaker& take,
                      const FramePassProgress& progress);

} // namespace scenes
