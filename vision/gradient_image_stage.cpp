#include "vision/gradient_image_stage.h"

#include "pipeline/settings.h"
#include "vision/image_functions.h"
#include "vision/image_stage.h"

namespace vision {

GradientImageStage::GradientImageStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    output_image = config.text("output_image");
}

GradientImageStage::~GradientImageStage() = default;

bool GradientImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray, input_image, output_image,
                          [](cv::Mat& img) { computeGradient(img, img); });
}

} // namespace vision
