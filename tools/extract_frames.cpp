// Writes every frame of a video as a numbered PNG file into a folder.
#include <cstdio>
#include <iostream>
#include <string>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cout << "Usage: orvane-extract-frames <video> <output folder>" << std::endl;
        return 1;
    }
    cv::VideoCapture video(argv[1]);
    if (!video.isOpened()) {
        std::cout << "Error: cannot open video \"" << argv[1] << "\"" << std::endl;
        return 2;
    }
    boost::filesystem::create_directories(argv[2]);
    cv::Mat frame;
    int count = 0;
    while (video.read(frame)) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", ++count);
        const auto path = (boost::filesystem::path(argv[2]) / name).string();
        if (!cv::imwrite(path, frame)) {
            std::cout << "Error: cannot write \"" << path << "\"" << std::endl;
            return 2;
        }
    }
    std::cout << count << " frames written to " << argv[2] << std::endl;
    return count > 0 ? 0 : 2;
}
