#include "vision/resize_image_stage.h"

#include "pipeline/settings.h"
#include "vision/image_functions.h"
#include "vision/image_stage.h"

namespace vision {

ResizeImageStage::ResizeImageStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    resize_factor = config.number<double>("resize_factor");
}

ResizeImageStage::~ResizeImageStage() = default;

bool ResizeImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // No slot of its own: later stages reading this slot see the scaled image.
    return conditionImage(*tray, input_image, input_image, [this](cv::Mat& img) {
        resizeImage(img, resize_factor, resize_factor);
    });
}

} // namespace vision
