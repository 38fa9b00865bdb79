#include "vision/image_stage.h"

#include "pipeline/settings.h"

namespace vision {

ImageStage::ImageStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray, Output output)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_image = readSlot(config, "input_image");
    if (output == Output::own_slot) {
        output_image = writeSlot(config, "output_image");
    } else {
        output_image = input_image;
        noteWrittenSlot("input_image", input_image);
    }
}

} // namespace vision
