#pragma once

#include <string>

namespace batch {

// The frames a finished run went through, from what it printed (`log`) and
// its input; empty when that cannot be told.
//
// A run that stopped says so: "... after N frames ...". A run that completed
// went through every frame of its input, so they are counted without
// decoding any: a folder's frame files less those the run said it skipped,
// a video's frames as its container announces them, unless the run said
// the video ended sooner and after how many.
std::string framesRun(const std::string& log, const std::string& input, bool completed);

struct ResultFigures {
    std::string keyframes; // empty when the file is absent or is no result
    std::string classes;
};

// Counts the rows and the distinct classes of a result file.
ResultFigures resultFigures(const std::string& result_file);

} // namespace batch
