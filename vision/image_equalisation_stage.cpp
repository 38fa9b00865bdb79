#include "vision/image_equalisation_stage.h"

#include <opencv2/imgproc.hpp>

namespace vision {

ImageEqualisationStage::~ImageEqualisationStage() = default;

bool ImageEqualisationStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // OpenCV itself rejects anything but one 8-bit channel.
    return conditionImage(*tray,
                          [](cv::Mat& img) { cv::equalizeHist(img, img); });
}

} // namespace vision
