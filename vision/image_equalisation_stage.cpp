#include "vision/image_equalisation_stage.h"

#include <opencv2/imgproc.hpp>

#include "pipeline/settings.h"
#include "vision/image_stage.h"

namespace vision {

ImageEqualisationStage::ImageEqualisationStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    output_image = config.text("output_image");
}

ImageEqualisationStage::~ImageEqualisationStage() = default;

bool ImageEqualisationStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // OpenCV itself rejects anything but one 8-bit channel.
    return conditionImage(*tray, input_image, output_image,
                          [](cv::Mat& img) { cv::equalizeHist(img, img); });
}

} // namespace vision
