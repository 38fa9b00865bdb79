#pragma once

#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

namespace pictures {

// Writes a JPEG file a band of pixel rows at a time, as PngRows writes a PNG
// one, at the quality OpenCV writes JPEG files by default (95). Throws
// std::runtime_error naming `path` and libjpeg's reason.
class JpegRows {
public:
    JpegRows(std::FILE* file, cv::Size size, const std::string& path);
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    void write(const cv::Mat& band);
    // Once every row is written.
    void finish();

    struct Library;

private:
    Library* library;
    cv::Size size;
    int rows_written = 0;
    std::string path;
};

} // namespace pictures
