#pragma once

// The frame files of a folder for a timing tool, in the order the program
// takes them; nothing, after one line saying why, when the folder does not
// list.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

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

} // namespace bench
