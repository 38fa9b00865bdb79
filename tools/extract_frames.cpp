// Writes every frame of a video as a numbered PNG file into a folder, read
// through orvane's own video reader so that the frames are those orvane
// sees. Its messages, its stop signals and its files are the base's.
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/counted.h"
#include "base/exit_status.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "base/program_end.h"
#include "base/stop_signals.h"
#include "command_line/program_usage.h"
#include "io/video_loader.h"

namespace {

const command_line::ProgramUsage usage{
    "orvane-extract-frames",
    "Usage: orvane-extract-frames <video> <output folder>",
    "Writes every frame of a video as a numbered PNG file (frame_00001.png, ...) into a folder.",
    {{"<video>", "the video file to decode"},
     {"<output folder>", "where the frames go; made when missing"}},
    {},
    {"A word after \"--\" is an argument even when it starts with \"-\"."}};

// Its own naming: what a rerun into the same folder replaces.
bool isFrameName(const std::string& name)
{
    static const std::regex frame_name("frame_[0-9]{5,}\\.png");
    return std::regex_match(name, frame_name);
}

std::string frameName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", number);
    return name;
}

// The frames go to the folder together at the end, replacing those of an
// earlier run, so that a folder never holds the frames of two videos.
// Returns how many there were.
int extractFrames(io::FrameSource& video, const std::string& folder)
{
    base::OutputFolder output(folder);
    base::removeLeftoverTemporaries(folder, isFrameName);
    base::FileSet frames;
    cv::Mat frame;
    std::vector<unsigned char> bytes;
    int count = 0;
    while (video.next(frame)) {
        base::throwIfStopRequested();
        const auto path = (boost::filesystem::path(folder) / frameName(++count)).string();
        if (!cv::imencode(".png", frame, bytes))
            throw base::OutputProblem("cannot encode frame \"" + path + "\"");
        frames.write(path, std::string(bytes.begin(), bytes.end()));
    }
    base::throwIfStopRequested();
    if (count == 0)
        return 0; // an earlier run's frames stay
    frames.replaceEarlier(base::filesNamedLike(folder, isFrameName));
    frames.commit();
    output.keep();
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    base::watchStopSignals();
    const auto answer = command_line::answerUsage(usage, argc, argv, base::printMessage);
    if (!answer.words)
        return answer.status;
    const auto& words = *answer.words;
    const auto& video_file = words.arguments[0];
    const auto& folder = words.arguments[1];
    return base::endOfProgram([&] {
        const auto video = io::openVideo(video_file);
        const int count = extractFrames(*video, folder);
        base::printMessage(base::counted(static_cast<std::size_t>(count), "frame", "frames") +
                           " written to " + folder);
        return count > 0 ? base::exit_ok : base::exit_unusable;
    });
}
