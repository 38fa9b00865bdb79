#include "vision/normalise_image_stage.h"

#include "pipeline/settings.h"
#include "vision/image_stage.h"

namespace vision {

NormaliseImageStage::NormaliseImageStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    output_image = config.text("output_image");
}

NormaliseImageStage::~NormaliseImageStage() = default;

bool NormaliseImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // An 8-bit input keeps its type and would be stretched in place, so the
    // pixels are copied first to leave the input slot as it was.
    return conditionImage(
        *tray, input_image, output_image,
        [](cv::Mat& img) {
            cv::normalize(img, img, 0.0, 255.0, cv::NORM_MINMAX, CV_8U, cv::noArray());
        },
        PixelCopy::deep);
}

} // namespace vision
