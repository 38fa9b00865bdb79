/*
 * Hands cv::imread's result to the caller under an unmangled name.
 */
#include "replicas/imread_module.h"

#include <opencv2/imgcodecs.hpp>

extern "C" void orvaneReadImage(const std::string& file, int flags, cv::Mat& image)
{
    image = cv::imread(file, flags);
}
