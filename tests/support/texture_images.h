#pragma once

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace testutil {

// A patch of blurred noise that fades smoothly into a mid-grey background,
// so that its corners are its own and not those of a hard edge.
struct TexturePatch {
    cv::Point centre;
    int radius;
    unsigned seed;
};

// An 8-bit grey picture of mid grey with the given patches; `noise` adds
// Gaussian noise of that deviation over the rectangle `noisy`.
inline cv::Mat texturedPicture(cv::Size size, const std::vector<TexturePatch>& patches,
                               double noise = 0.0, cv::Rect noisy = cv::Rect())
{
    cv::Mat picture(size, CV_32F, cv::Scalar(128));
    for (const auto& patch : patches) {
        cv::Mat texture(size, CV_32F);
        cv::RNG rng(patch.seed);
        rng.fill(texture, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::GaussianBlur(texture, texture, cv::Size(0, 0), 2.0);
        cv::normalize(texture, texture, -1.0, 1.0, cv::NORM_MINMAX);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double dx = x - patch.centre.x, dy = y - patch.centre.y;
                const double weight = std::exp(-(dx * dx + dy * dy) / (2.0 * patch.radius * patch.radius));
                picture.at<float>(y, x) += static_cast<float>(120.0 * weight * texture.at<float>(y, x));
            }
    }
    if (noise > 0.0) {
        cv::Mat grain(noisy.size(), CV_32F);
        cv::RNG rng(99);
        rng.fill(grain, cv::RNG::NORMAL, 0.0, noise);
        picture(noisy) += grain;
    }
    cv::Mat grey;
    picture.convertTo(grey, CV_8U);
    return grey;
}

} // namespace testutil
