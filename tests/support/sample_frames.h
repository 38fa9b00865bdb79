#pragma once

#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

namespace testutil {

// A frame of the sample clip (ORVANE_SAMPLE_FRAMES), as 8-bit grey.
inline cv::Mat greySampleFrame(const std::string& file)
{
    return cv::imread(std::string(ORVANE_SAMPLE_FRAMES) + "/" + file, cv::IMREAD_GRAYSCALE);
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
