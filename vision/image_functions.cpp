#include "vision/image_functions.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vision {

namespace {

bool fitsInt(double value)
{
    // Written so that NaN fails too.
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

void resizeImage(cv::Mat& image, double width_scale, double height_scale)
{
    const double width = std::trunc(static_cast<double>(image.cols) * width_scale);
    const double height = std::trunc(static_cast<double>(image.rows) * height_scale);
    // Casting a value beyond int would be undefined, not an error OpenCV sees.
    if (!fitsInt(width) || !fitsInt(height)) {
        std::ostringstream message;
        message << "resizeImage: " << image.cols << " x " << image.rows << " scaled by "
                << width_scale << " x " << height_scale << " gives a size beyond int";
        throw std::out_of_range(message.str());
    }
    const cv::Size size(static_cast<int>(width), static_cast<int>(height));
    cv::resize(image, image, size, 0, 0, cv::INTER_LINEAR);
}

void computeGradient(const cv::Mat& source, cv::Mat& destination)
{
    cv::Mat Gx;
    cv::Mat Gy;
    // The source's own depth, not a wider signed one: for 8-bit input the
    // saturation of negative responses is part of what this gradient shows.
    cv::Sobel(source, Gx, source.depth(), 1, 0, 5, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::Sobel(source, Gy, source.depth(), 0, 1, 5, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(Gx, Gx, 1.0, 0.0);
    cv::convertScaleAbs(Gy, Gy, 1.0, 0.0);
    // Both derivatives are complete, so writing over the source is safe.
    cv::addWeighted(Gx, 0.5, Gy, 0.5, 0.0, destination, -1);
}

} // namespace vision
