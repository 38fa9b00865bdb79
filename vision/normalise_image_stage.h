#pragma once

#include "pipeline/stage.h"

namespace vision {

// Stretches an image linearly so that its smallest value (over all channels)
// becomes 0 and its largest 255, as 8-bit. Works on a private copy, so the
// input slot's pixels never change.
class NormaliseImageStage : public pipeline::Stage {
public:
    NormaliseImageStage(std::string name,
                        const std::shared_ptr<boost::property_tree::ptree>& settings,
                        std::shared_ptr<pipeline::Tray> tray);
    ~NormaliseImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string output_image;
};

} // namespace vision
