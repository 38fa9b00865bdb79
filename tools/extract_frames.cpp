// Writes every frame of a video as a numbered PNG file into a folder.
// It links neither the pipeline nor its messages, so it prints itself.
#include <cstdio>
#include <iostream>
#include <string>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "app/program_usage.h"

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
    app::CommandLineWords words;
    try {
        words = app::readCommandLine(usage, argc, argv);
    } catch (const app::CommandLineProblem& problem) {
        std::cout << usage.usage_line << "\n" << problem.what() << std::endl;
        return 1;
    }
    if (words.request == app::Request::help) {
        for (const auto& line : app::helpLines(usage))
            std::cout << line << "\n";
        std::cout << std::flush;
        return 0;
    }
    if (words.request == app::Request::version) {
        std::cout << app::versionLine(usage) << std::endl;
        return 0;
    }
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
    std::cout << count << " frames written to " << folder << std::endl;
    return count > 0 ? 0 : 2;
}
