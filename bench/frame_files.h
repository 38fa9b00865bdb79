#pragma once

// The frame files of a folder for a timing tool, in the order the program
// takes them, and the frames themselves decoded beforehand; nothing, after
// one line saying why, when the folder does not list.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "io/frame_folder.h"

namespace bench {

inline std::optional<std::vector<std::string>> frameFilesOf(const std::string& folder)
{
    try {
        return io::listFrameFiles(folder);
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
        return std::nullopt;
    }
}

// The frames decoded with cv::imread's `flags`; files that do not decode
// are left out, as the program leaves them.
inline std::optional<std::vector<cv::Mat>> decodedFramesOf(const std::string& folder, int flags)
{
    try {
        std::vector<cv::Mat> frames;
        for (const auto& file : io::listFrameFiles(folder)) {
            cv::Mat frame = cv::imread(file, flags);
            if (!frame.empty())
                frames.push_back(frame);
        }
        return frames;
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
        return std::nullopt;
    }
}

} // namespace bench
