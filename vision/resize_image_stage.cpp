#include "vision/resize_image_stage.h"

#include "pipeline/settings.h"
#include "vision/image_functions.h"

namespace vision {

ResizeImageStage::ResizeImageStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : ImageStage(name, settings, tray, Output::input_slot)
{
    const pipeline::StageSettings config(*settings, this->name);
    resize_factor = config.number<double>("resize_factor");
}

ResizeImageStage::~ResizeImageStage() = default;

bool ResizeImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // No slot of its own: later stages reading this slot see the scaled image.
    return conditionImage(*tray, [this](cv::Mat& img) {
        resizeImage(img, resize_factor, resize_factor);
    });
}

} // namespace vision
