// Writes every frame of a video as a numbered PNG file into a folder.
// It links neither the pipeline nor its messages, so it prints itself.
#include <cstdio>
#include <iostream>
#include <string>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "app/program_usage.h"
#include "pipeline/counted.h"

namespace {

const app::ProgramUsage usage{
    "orvane-extract-frames",
    "Usage: orvane-extract-frames <video> <output folder>",
    "Writes every frame of a video as a numbered PNG file (frame_00001.png, ...) into a folder.",
    {{"<video>", "the video file to decode"},
     {"<output folder>", "where the frames go; made when missing"}},
    {},
    {"A word after \"--\" is an argument even when it starts with \"-\"."}};

} // namespace

int main(int argc, char* argv[])
{
    // Only the help ends without a flush of its own: each line ends with one.
    const auto answer = app::answerUsage(usage, argc, argv,
                                         [](const std::string& line) { std::cout << line << std::endl; });
    if (!answer.words)
        return answer.status;
    const auto& words = *answer.words;
    const auto& video_file = words.arguments[0];
    const auto& folder = words.arguments[1];
    cv::VideoCapture video(video_file);
    if (!video.isOpened()) {
        std::cout << "Error: cannot open video \"" << video_file << "\"" << std::endl;
        return 2;
    }
    boost::filesystem::create_directories(folder);
    cv::Mat frame;
    int count = 0;
    while (video.read(frame)) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", ++count);
        const auto path = (boost::filesystem::path(folder) / name).string();
        if (!cv::imwrite(path, frame)) {
            std::cout << "Error: cannot write \"" << path << "\"" << std::endl;
            return 2;
        }
    }
    std::cout << pipeline::counted(static_cast<std::size_t>(count), "frame", "frames") << " written to "
              << folder << std::endl;
    return count > 0 ? 0 : 2;
}
