#pragma once

// cv::imread is in a module of its own, loaded at its first call: OpenCV's
// image file library is built with GDAL and brings some 110 shared libraries,
// which took most of a run's start-up, while a run on a video never reads an
// image file and one on a folder of plain PNG frames decodes them itself.
#include <string>

#include <opencv2/core.hpp>

// The module's one entry point: cv::imread(file, flags) into `image`,
// throwing what it throws.
extern "C" void orvaneReadImage(const std::string& file, int flags, cv::Mat& image);

// The name of that entry point, for dlsym.
#define ORVANE_READ_IMAGE_SYMBOL "orvaneReadImage"
