/*
 * Binds the slots of a conditioning stage from its settings at construction, so the slot names are
 * in place before a derived stage's process() uses them.
 */
#include "vision/image_stage.h"

#include "pipeline/settings.h"

namespace vision {

pipeline::StageContract<ImageStage> ImageStage::contract(Output output)
{
    using Image = std::shared_ptr<cv::Mat>;
    // For Output::input_slot both entries below carry the key "input_image", so one setting names
    // both slots.
    const std::string output_key = output == Output::own_slot ? "output_image" : "input_image";
    return {
        pipeline::reads<Image>("input_image", &ImageStage::input_image),
        pipeline::writes<Image>(output_key, &ImageStage::output_image),
    };
}

ImageStage::ImageStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray, Output output)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    bindSlots(config, contract(output));
}

} // namespace vision
