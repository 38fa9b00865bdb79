#pragma once

// What the tests of orvane-scenes report share: runs of the command on the
// sample, and the facts a page holds.

#include <cstddef>
#include <string>
#include <vector>

#include "run_orvane.h"

namespace e2e {

// A keyframe trace of the sample's result, written into `dir`: a score a
// frame and the sample's four keyframes (99, 155, 201, 226).
std::string writeSampleTrace(const TempDir& dir);

// How often `part` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& part);

// The scene rows `orvane-scenes list` gives for the result and input, the
// header left out.
std::vector<std::vector<std::string>> listedScenes(const std::string& result, const std::string& input);

} // namespace e2e
