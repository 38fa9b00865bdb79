#pragma once

#include "pipeline/stage.h"

namespace vision {

// Spreads the grey levels of an 8-bit one-channel image over 0..255 by
// histogram equalisation, in the buffer the input slot shares.
class ImageEqualisationStage : public pipeline::Stage {
public:
    ImageEqualisationStage(std::string name,
                           const std::shared_ptr<boost::property_tree::ptree>& settings,
                           std::shared_ptr<pipeline::Tray> tray);
    ~ImageEqualisationStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string output_image;
};

} // namespace vision
