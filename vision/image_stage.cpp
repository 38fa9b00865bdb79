#include "vision/image_stage.h"

#include "pipeline/settings.h"

namespace vision {

ImageStage::ImageStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray, Output output)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = config.text("input_image");
    output_image = output == Output::own_slot ? config.text("output_image") : input_image;
}

} // namespace vision
