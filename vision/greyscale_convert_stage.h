#pragma once

#include "pipeline/stage.h"

namespace vision {

// Turns a three-channel colour image into one grey channel; images with any
// other channel count pass through unchanged.
class GreyscaleConvertStage : public pipeline::Stage {
public:
    GreyscaleConvertStage(std::string name,
                          const std::shared_ptr<boost::property_tree::ptree>& settings,
                          std::shared_ptr<pipeline::Tray> tray);
    ~GreyscaleConvertStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string output_image;
};

} // namespace vision
