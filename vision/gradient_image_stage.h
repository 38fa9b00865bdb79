#pragma once

#include "pipeline/stage.h"

namespace vision {

// The gradient magnitude of an image (see computeGradient), as 8-bit. For an
// 8-bit input the result lands in the input's buffer, so its slot shows it too.
class GradientImageStage : public pipeline::Stage {
public:
    GradientImageStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray);
    ~GradientImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string output_image;
};

} // namespace vision
