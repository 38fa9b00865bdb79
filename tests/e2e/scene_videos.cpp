/*
 * Runs ffprobe, ffmpeg and orvane-scenes as child processes through runOrvane, and turns what they
 * print or write into values the tests can compare. The probes pass through one local helper that
 * throws on failure, then split its output into lines and parse them. Decoded pictures come from
 * two sources: ffmpeg writes PNG files, while OpenCV's reader hands over matrices in memory.
 * Nothing is kept between calls but the three video descriptions, each built on first use.
 */
#include "scene_videos.h"

#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <opencv2/videoio.hpp>

#include "formats/csv_fields.h"

namespace e2e {

const SceneVideo& sampleVideo()
{
    static const SceneVideo video{"Mpeg4Avi", ORVANE_EXAMPLES "/data/Megamind.avi"};
    return video;
}

const SceneVideo& h264Video()
{
    static const SceneVideo video{"H264Mp4", ORVANE_TEST_VIDEOS "/h264.mp4"};
    return video;
}

const SceneVideo& variableRateVideo()
{
    static const SceneVideo video{"VariableRateMkv", ORVANE_TEST_VIDEOS "/vfr.mkv"};
    return video;
}

bool haveFfprobe()
{
    return std::string(ORVANE_FFPROBE).size() > 0;
}

namespace {

// Throws on any status but 0, which includes the -1 of a time-out or a signal, so that half an
// answer is never parsed as a whole one.
std::string ffprobe(const std::vector<std::string>& arguments)
{
    RunOptions options;
    options.program = ORVANE_FFPROBE;
    const auto run = runOrvane(arguments, options);
    if (run.status != 0)
        throw std::runtime_error("ffprobe failed: " + run.err);
    return run.out;
}

// A missing value becomes 0, so a caller that must tell it from a real 0 has to look at the text
// itself, as probeFrames does for `timed`.
double number(const std::string& text)
{
    return text == "N/A" || text.empty() ? 0.0 : std::stod(text);
}

} // namespace

// Takes two ffprobe runs: one for the stream's start, one for the frames. Times are made relative
// to that start: a frame at 1.48 in a stream starting at 1.40 gets 0.08.
std::vector<ProbedFrame> probeFrames(const std::string& video)
{
    const double stream_start = number(lines(ffprobe(
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=start_time", "-of",
         "csv=p=0", video}))[0]);
    const auto out = ffprobe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "frame=best_effort_timestamp_time,pkt_duration_time", "-of", "csv=p=0",
                              video});
    std::vector<ProbedFrame> frames;
    for (const auto& line : lines(out)) {
        // Side data of a frame comes on lines of its own, without a number.
        if (line.empty() || line.find_first_of("0123456789N") != 0)
            continue;
        std::istringstream fields(line);
        std::string start, duration;
        std::getline(fields, start, ',');
        std::getline(fields, duration, ',');
        ProbedFrame frame;
        frame.timed = start != "N/A";
        // For a frame without a time this gives minus the stream's start, so `start` means
        // something only where `timed` is true.
        frame.start = number(start) - stream_start;
        frame.duration = number(duration);
        frames.push_back(frame);
    }
    return frames;
}

// Passthrough writes each decoded frame once, where a constant rate could repeat or drop some of a
// variable-rate video. The result lists whatever the folder holds, so it should be empty before.
// Name order is frame order up to 999 frames: f_1000.png would sort before f_101.png.
std::vector<std::string> ffmpegFrames(const std::string& video, const std::string& folder)
{
    boost::filesystem::create_directories(folder);
    RunOptions options;
    options.program = ORVANE_FFMPEG;
    // Stored without compression: a quarter of the time, the same pixels.
    const auto run = runOrvane({"-v", "error", "-i", video, "-fps_mode", "passthrough", "-compression_level",
                                "0", folder + "/f_%03d.png"},
                               options);
    if (run.status != 0)
        throw std::runtime_error("ffmpeg failed on " + video + ": " + run.err);
    std::vector<std::string> frames;
    for (const auto& name : folderNames(folder))
        frames.push_back(folder + "/" + name);
    return frames;
}

std::vector<ProbedPacket> probePackets(const std::string& video)
{
    std::vector<ProbedPacket> packets;
    // One field a call: ffprobe writes them in an order of its own.
    for (const char* field : {"pos", "size"}) {
        const auto out = lines(ffprobe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        std::string("packet=") + field, "-of", "csv=p=0", video}));
        // The second pass keeps the positions of the first and adds the sizes, joined by line
        // number: line k of both outputs is the same packet.
        packets.resize(out.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            (field == std::string("pos") ? packets[k].position : packets[k].size) = std::stoul(out[k]);
    }
    return packets;
}

std::size_t probeFrameCount(const std::string& video)
{
    // ffprobe fills nb_read_packets only when told to count, which reads the stream through
    // without decoding it.
    return std::stoul(lines(ffprobe({"-v", "error", "-count_packets", "-select_streams", "v:0",
                                     "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                     video}))[0]);
}

std::string probeCodec(const std::string& video)
{
    return lines(ffprobe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name", "-of", "csv=p=0", video}))[0];
}

// Reads from the start and stops once it holds all that is wanted: {1, 26} costs 26 reads. A
// number past the end is simply absent from the map. Each kept frame is cloned, as the next read
// may reuse its pixels.
std::map<std::size_t, cv::Mat> decodeFrames(const std::string& video, const std::set<std::size_t>& wanted)
{
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    std::map<std::size_t, cv::Mat> frames;
    cv::Mat frame;
    for (std::size_t number = 1; frames.size() < wanted.size() && capture.read(frame); ++number)
        if (wanted.count(number))
            frames[number] = frame.clone();
    return frames;
}

// A video that cannot be opened gives a count of 0 and two empty pictures, not an exception.
DecodedEnds firstAndLastFrames(const std::string& video)
{
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    DecodedEnds ends;
    cv::Mat frame;
    while (capture.read(frame)) {
        if (ends.count++ == 0)
            ends.first = frame.clone();
        ends.last = frame;
        frame = cv::Mat(); // the next read must not write into the last one
    }
    return ends;
}

// Replaces any program the caller set; the other options pass through.
RunResult runScenes(const std::vector<std::string>& arguments, RunOptions options)
{
    options.program = ORVANE_SCENES_BINARY;
    return runOrvane(arguments, options);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : lines(text))
        rows.push_back(formats::csvFields(line));
    return rows;
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    boost::system::error_code ec;
    // With an error code the iterator does not throw: a folder that does not exist gives an empty
    // list, the same as an empty folder.
    for (boost::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end;
         entry.increment(ec))
        names.push_back(entry->path().filename().string());
    // Directories are listed in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace e2e
