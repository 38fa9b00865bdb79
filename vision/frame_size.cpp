/*
 * Turns an image size a stage cannot work with into a pipeline::FrameRefused whose text names the
 * slot, the size found and the size wanted.
 */
#include "vision/frame_size.h"

#include "pipeline/stage.h"

namespace vision {

namespace {

std::string imageText(const cv::Mat& image, const std::string& slot)
{
    return "its \"" + slot + "\" image is " + sizeText(image.size()) + " pixels";
}

} // namespace

std::string sizeText(const cv::Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

void requireAtLeast(const cv::Mat& image, const std::string& slot, const cv::Size& smallest,
                    const std::string& reason)
{
    // One short side is enough to refuse: against a smallest of 32x24, an image of 40x20 fails on
    // its rows, while exactly 32x24 passes.
    if (image.cols < smallest.width || image.rows < smallest.height)
        throw pipeline::FrameRefused(imageText(image, slot) + "; the smallest it works on is " +
                                     sizeText(smallest) + ", " + reason);
}

void requireSizeOf(const cv::Mat& image, const std::string& slot, const cv::Size& before, const char* why)
{
    if (image.size() != before)
        throw pipeline::FrameRefused(imageText(image, slot) + ", unlike the " + sizeText(before) +
                                     " of the frames before it; " + why);
}

} // namespace vision
