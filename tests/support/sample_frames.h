#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "replicas/png_file.h"

namespace testutil {

// A frame of the sample clip (ORVANE_SAMPLE_FRAMES) in colour (BGR), as
// cv::imread gives it. Read through the project's own PNG decoder, which
// gives imread's pixels, so that the tests of the vision code need not load
// OpenCV's image codecs and the hundred libraries behind them.
inline cv::Mat colourSampleFrame(const std::string& file)
{
    const std::string path = std::string(ORVANE_SAMPLE_FRAMES) + "/" + file;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    cv::Mat image;
    if (bytes.empty() || !replicas::decodePngFast(bytes.data(), bytes.size(), image))
        throw std::runtime_error("cannot read the sample frame " + path);
    return image;
}

// A frame of the sample clip as 8-bit grey.
inline cv::Mat greySampleFrame(const std::string& file)
{
    cv::Mat grey;
    cv::cvtColor(colourSampleFrame(file), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// ORB descriptors with the feature classifier's settings, the keypoints
// detected first and described in a second call.
inline cv::Mat orbDescriptorsInTwoSteps(const cv::Mat& image)
{
    auto orb = cv::ORB::create(200, 1.1f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 32);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb->detect(image, keypoints);
    orb->compute(image, keypoints, descriptors);
    return descriptors;
}

} // namespace testutil
