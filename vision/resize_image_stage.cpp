#include "vision/resize_image_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "pipeline/settings.h"
#include "vision/frame_size.h"
#include "vision/image_functions.h"

namespace vision {

namespace {

// The fewest pixels that `factor` scales, with the fraction dropped as
// resizeImage drops it, to one pixel or more.
int smallestSide(double factor)
{
    if (!(factor > 0) || !std::isfinite(factor) || factor >= 1)
        return 1;
    const double guess = std::ceil(1 / factor);
    if (guess >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    int side = std::max(1, static_cast<int>(guess) - 1);
    while (std::trunc(side * factor) < 1)
        ++side;
    return side;
}

} // namespace

ResizeImageStage::ResizeImageStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : ImageStage(name, settings, tray, Output::input_slot)
{
    const pipeline::StageSettings config(*settings, this->name);
    resize_factor = config.number<double>("resize_factor");
    smallest_side = smallestSide(resize_factor);
    std::ostringstream reason;
    reason << "which its \"resize_factor\" of " << resize_factor << " scales to one pixel";
    smallest_reason = reason.str();
}

ResizeImageStage::~ResizeImageStage() = default;

bool ResizeImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    // No slot of its own: later stages reading this slot see the scaled image.
    return conditionImage(*tray, [this](cv::Mat& img) {
        requireAtLeast(img, input_image, cv::Size(smallest_side, smallest_side), smallest_reason);
        resizeImage(img, resize_factor, resize_factor);
    });
}

} // namespace vision
