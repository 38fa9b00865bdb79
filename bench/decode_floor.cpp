// The floor under any run: one thread decoding the frames of a folder with
// cv::imread, in the order the driver takes them, and nothing else.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/frame_files.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cout << "Usage: orvane-decode-floor <folder of frames>" << std::endl;
        return 1;
    }
    const auto files = bench::frameFilesOf(argv[1]);
    if (!files)
        return 2;
    const auto start = std::chrono::steady_clock::now();
    std::size_t decoded = 0;
    for (const auto& file : *files)
        decoded += cv::imread(file, cv::IMREAD_COLOR).empty() ? 0 : 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "frames " << decoded << " seconds " << seconds << " fps " << decoded / seconds
              << std::endl;
    return 0;
}
