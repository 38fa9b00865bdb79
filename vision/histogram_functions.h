#pragma once

#include <list>
#include <vector>

#include <opencv2/core.hpp>

namespace vision {

// The cells of a grid laid over an image of `size`: `grid.width` columns of
// `grid.height` cells each, listed column by column, each column from top to
// bottom. Cell sides are the floored quotients of image and grid sides, so
// pixels right of or below the last whole cell belong to no cell.
std::vector<cv::Rect> computeCellMasks(cv::Size size, cv::Size grid);

// The `bins` x 1 histogram (32-bit float counts) of the image's first
// channel over [low, high), with bins of equal width.
cv::Mat computeHistogram(const cv::Mat& image, int bins, float low, float high);

// The element-wise mean of equally shaped matrices, in their own element
// type. The list must not be empty.
cv::Mat meanHistogram(const std::list<cv::Mat>& histograms);

} // namespace vision
