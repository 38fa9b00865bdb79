#pragma once

#include "vision/image_stage.h"

namespace vision {

// Stretches an image linearly so that its smallest value (over all channels)
// becomes 0 and its largest 255, as 8-bit. Works on a private copy, so the
// input slot's pixels never change.
class NormaliseImageStage : public ImageStage {
public:
    using ImageStage::ImageStage;
    ~NormaliseImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;
};

} // namespace vision
