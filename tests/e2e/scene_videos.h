#pragma once

// The videos orvane-scenes is tested on, and what ffprobe and OpenCV's
// reader, which orvane itself uses, say of them: the references the
// program's results are held against.

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "run_orvane.h"

namespace e2e {

struct SceneVideo {
    std::string name; // what a test case is called after
    std::string path;
};

// Test names show the video's name rather than its bytes.
inline void PrintTo(const SceneVideo& video, std::ostream* os)
{
    *os << video.name;
}

// The sample clip (MPEG-4 in AVI) and the videos the build made from
// it: H.264 in MP4, and H.264 in Matroska at a changing frame rate.
const SceneVideo& sampleVideo();
const SceneVideo& h264Video();
const SceneVideo& variableRateVideo();

// Whether the build found ffprobe; the tests that need it skip without.
bool haveFfprobe();

// Every frame of a video as FFmpeg's own command line extracts it
// (`ffmpeg -i video f_%03d.png`: decoded, turned and mirrored as players
// show it), written into `folder`, which is made; the files in order.
std::vector<std::string> ffmpegFrames(const std::string& video, const std::string& folder);

struct ProbedFrame {
    double start = 0;    // seconds from the start of the video stream
    double duration = 0; // 0 when not given
    bool timed = false;  // whether ffprobe gives the frame a time
};

// Every frame of the first video stream, in presentation order.
std::vector<ProbedFrame> probeFrames(const std::string& video);

// Where each packet of the first video stream lies in the file, in the
// order they are stored.
struct ProbedPacket {
    std::size_t position = 0;
    std::size_t size = 0;
};
std::vector<ProbedPacket> probePackets(const std::string& video);

// The frames ffprobe finds in the container (packets of the video stream,
// one a frame for the codecs written here), and the name of the codec.
std::size_t probeFrameCount(const std::string& video);
std::string probeCodec(const std::string& video);

// The frames numbered in `wanted` (1 = the first) as OpenCV's reader gives them.
std::map<std::size_t, cv::Mat> decodeFrames(const std::string& video, const std::set<std::size_t>& wanted);

// The first and the last frame of a video through OpenCV's reader, and
// how many it decodes.
struct DecodedEnds {
    cv::Mat first, last;
    std::size_t count = 0;
};
DecodedEnds firstAndLastFrames(const std::string& video);

RunResult runScenes(const std::vector<std::string>& arguments, RunOptions options = {});

// The rows of a CSV text, each split at its commas; the header is row 0.
std::vector<std::vector<std::string>> csvRows(const std::string& text);

// The names in a folder, sorted, hidden ones too.
std::vector<std::string> folderNames(const std::string& folder);

// The sample's stored result: keyframes 99, 155, 201 and 226 of its 270 frames.
constexpr const char* sample_result = ORVANE_TEST_DATA "/feature-classes.csv";

} // namespace e2e
