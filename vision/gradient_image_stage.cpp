/*
 * Hands computeGradient one header as source and destination, so an input that is not 8-bit gets a
 * new buffer.
 */
#include "vision/gradient_image_stage.h"

#include "vision/image_functions.h"

namespace vision {

GradientImageStage::~GradientImageStage() = default;

bool GradientImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray,
                          [](cv::Mat& img) { computeGradient(img, img); });
}

} // namespace vision
