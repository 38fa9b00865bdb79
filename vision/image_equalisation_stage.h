#pragma once

#include "vision/image_stage.h"

namespace vision {

// Spreads the grey levels of an 8-bit one-channel image over 0..255 by
// histogram equalisation, in the buffer the input slot shares.
class ImageEqualisationStage : public ImageStage {
public:
    using ImageStage::ImageStage;
    ~ImageEqualisationStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;
};

} // namespace vision
