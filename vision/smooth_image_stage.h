#pragma once

#include <cstdint>

#include "vision/image_stage.h"

namespace vision {

// Blurs an image with a square Gaussian kernel, in the buffer the input slot
// shares. OpenCV's rules on the kernel apply on the first frame: odd and
// positive, or 0 to derive it from sigma.
class SmoothImageStage : public ImageStage {
public:
    SmoothImageStage(std::string name,
                     const std::shared_ptr<boost::property_tree::ptree>& settings,
                     std::shared_ptr<pipeline::Tray> tray);
    ~SmoothImageStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::uint64_t kernel_size;
    double kernel_sigma;
};

} // namespace vision
