#include "vision/greyscale_convert_stage.h"

#include <opencv2/imgproc.hpp>

#include "pipeline/settings.h"
#include "vision/image_stage.h"

namespace vision {

GreyscaleConvertStage::GreyscaleConvertStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    output_image = config.text("output_image");
}

GreyscaleConvertStage::~GreyscaleConvertStage() = default;

bool GreyscaleConvertStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray, input_image, output_image, [](cv::Mat& img) {
        if (img.channels() == 3)
            cv::cvtColor(img, img, cv::COLOR_BGR2GRAY, 0);
    });
}

} // namespace vision
