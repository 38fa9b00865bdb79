#pragma once

#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

namespace pictures {

// Writes a PNG file a band of pixel rows at a time, so that a picture far
// taller than memory would hold whole never is whole: its size is given
// first, then its rows top to bottom, in BGR bands of that width. Throws
// std::runtime_error naming `path` (the file being written, for messages)
// and libpng's reason.
class PngRows {
public:
    PngRows(std::FILE* file, cv::Size size, const std::string& path);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    void write(const cv::Mat& band);
    // Once every row is written.
    void finish();

private:
    struct Library;
    Library* library;
    cv::Size size;
    int rows_written = 0;
    std::string path;
};

} // namespace pictures
