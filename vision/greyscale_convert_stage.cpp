#include "vision/greyscale_convert_stage.h"

#include <opencv2/imgproc.hpp>

namespace vision {

GreyscaleConvertStage::~GreyscaleConvertStage() = default;

bool GreyscaleConvertStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray, [](cv::Mat& img) {
        if (img.channels() == 3)
            cv::cvtColor(img, img, cv::COLOR_BGR2GRAY, 0);
    });
}

} // namespace vision
