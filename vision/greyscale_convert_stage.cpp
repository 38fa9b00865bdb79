#include "vision/greyscale_convert_stage.h"

#include <opencv2/imgproc.hpp>

namespace vision {

GreyscaleConvertStage::~GreyscaleConvertStage() = default;

bool GreyscaleConvertStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray, [](cv::Mat& img) {
        if (img.channels() != 3)
            return;
        // Into a matrix of its own: converting in place makes OpenCV copy
        // the whole colour frame first, as source and destination are one.
        cv::Mat grey;
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY, 0);
        img = grey;
    });
}

} // namespace vision
