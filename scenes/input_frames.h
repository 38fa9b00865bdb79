#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scenes {

// What one pass over an input tells: how many frames it gives (the files
// that decode, for a folder) and when each starts.
struct InputFrames {
    bool video = false;
    std::size_t count = 0;
    std::vector<double> starts;     // seconds, one per frame; empty when unknown
    double end = 0;                 // when the last frame ends, with starts
    double rate = 0;                // average frames a second, 0 when unknown
    double stream_start = 0;        // a video stream's start in the file's own clock, seconds
    std::string timecode;           // a video's first frame's timecode, as its container tags it
    std::vector<std::string> files; // a folder's frame files, one per frame
};

// Called every frame with the frames read so far and the count expected (0
// when unknown).
using ScanProgress = std::function<void(std::size_t frames, std::size_t expected)>;

// A folder's times come from `fps`, a video's from its own timestamps.
// Throws std::runtime_error naming an input that is neither.
InputFrames scanInput(const std::string& input, std::optional<double> fps,
                      const ScanProgress& progress = nullptr);

class WorkProgress;

// The first pass of split and images: scanInput without times, counting on
// `progress` and ending at a stop request (throws base::StopRequested, see
// base/stop_signals.h).
InputFrames countInput(const std::string& input, WorkProgress& progress);

// Opens the input and lets it go, so that one that cannot be read is named
// before any long work; returns whether the video has sound. Throws
// std::runtime_error as scanInput does.
bool checkInputOpens(const std::string& input);

// Whether `input` names a folder (of frames) rather than a video file.
bool isFrameFolder(const std::string& input);

// The name outputs made from `input` start with: a video's name without its
// extension, a folder's name.
std::string inputName(const std::string& input);

} // namespace scenes
