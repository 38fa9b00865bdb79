#pragma once

#include "vision/image_stage.h"

namespace vision {

// The gradient magnitude of an image (see computeGradient), as 8-bit. For an
// 8-bit input the result lands in the input's buffer, so its slot shows it too.
class GradientImageStage : public ImageStage {
public:
    using ImageStage::ImageStage;
    ~GradientImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;
};

} // namespace vision
