#pragma once

#include "vision/image_stage.h"

namespace vision {

// Turns a three-channel colour image into one grey channel; images with any
// other channel count pass through unchanged.
class GreyscaleConvertStage : public ImageStage {
public:
    using ImageStage::ImageStage;
    ~GreyscaleConvertStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;
};

} // namespace vision
