#pragma once

#include "vision/image_stage.h"

namespace vision {

// Scales an image by one factor in both directions and puts the result back
// under the slot it came from; another slot that shared the old image keeps it.
class ResizeImageStage : public ImageStage {
public:
    ResizeImageStage(std::string name,
                     const std::shared_ptr<boost::property_tree::ptree>& settings,
                     std::shared_ptr<pipeline::Tray> tray);
    ~ResizeImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    double resize_factor;
    int smallest_side = 1; // the fewest pixels that the factor scales to one or more
    std::string smallest_reason;
};

} // namespace vision
