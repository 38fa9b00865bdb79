#include "vision/histogram_functions.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vision {

std::vector<cv::Rect> computeCellMasks(cv::Size size, cv::Size grid)
{
    std::vector<cv::Rect> cell_masks;
    // An empty grid has no cells (and its quotients no value).
    if (grid.width <= 0 || grid.height <= 0)
        return cell_masks;
    // Single precision on purpose, so that cell sides agree with results
    // computed that way; below 2^24 pixels a side it equals integer division.
    const auto cell_width = static_cast<std::uint64_t>(
        std::floor(static_cast<float>(size.width) / static_cast<float>(grid.width)));
    const auto cell_height = static_cast<std::uint64_t>(
        std::floor(static_cast<float>(size.height) / static_cast<float>(grid.height)));
    for (int i = 0; i < grid.width; ++i)
        for (int j = 0; j < grid.height; ++j)
            cell_masks.emplace_back(static_cast<int>(i * cell_width), static_cast<int>(j * cell_height),
                                    static_cast<int>(cell_width), static_cast<int>(cell_height));
    return cell_masks;
}

cv::Mat computeHistogram(const cv::Mat& image, int bins, float low, float high)
{
    const int hist_size[] = {bins};
    const float range[] = {low, high};
    const float* ranges[] = {range};
    // Channel 0 is named outright: without a channel list current OpenCV
    // refuses images of more than one channel instead of counting the first.
    const int channels[] = {0};
    cv::Mat o_hist;
    cv::calcHist(&image, 1, channels, cv::Mat(), o_hist, 1, hist_size, ranges, true, false);
    return o_hist;
}

cv::Mat meanHistogram(const std::list<cv::Mat>& histograms)
{
    if (histograms.empty())
        throw std::invalid_argument("meanHistogram needs at least one histogram");
    const cv::Mat& first = histograms.front();
    cv::Mat mean = cv::Mat::zeros(first.rows, first.cols, first.type());
    for (const auto& histogram : histograms)
        cv::add(mean, histogram, mean, cv::noArray(), mean.type());
    mean.convertTo(mean, mean.type(), 1.0 / static_cast<double>(histograms.size()), 0.0);
    return mean;
}

} // namespace vision
