#include "vision/normalise_image_stage.h"

namespace vision {

NormaliseImageStage::~NormaliseImageStage() = default;

bool NormaliseImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // An 8-bit input keeps its type and would be stretched in place, so the
    // pixels are copied first to leave the input slot as it was.
    return conditionImage(
        *tray,
        [](cv::Mat& img) {
            cv::normalize(img, img, 0.0, 255.0, cv::NORM_MINMAX, CV_8U, cv::noArray());
        },
        PixelCopy::deep);
}

} // namespace vision
