#include "vision/smooth_image_stage.h"

#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "pipeline/settings.h"

namespace vision {

SmoothImageStage::SmoothImageStage(std::string name,
                                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                                   std::shared_ptr<pipeline::Tray> tray)
    : ImageStage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    kernel_size = config.number<std::uint64_t>("kernel_size");
    kernel_sigma = config.number<double>("kernel_sigma");
}

SmoothImageStage::~SmoothImageStage() = default;

bool SmoothImageStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    return conditionImage(*tray, [this](cv::Mat& img) {
        // The kernel's validity is OpenCV's to judge on the frame, but a size
        // beyond int would wrap silently into some other size first.
        if (kernel_size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            throw std::out_of_range(name + ": kernel_size " + std::to_string(kernel_size) +
                                    " is beyond the largest kernel size");
        const int side = static_cast<int>(kernel_size);
        cv::GaussianBlur(img, img, cv::Size(side, side), kernel_sigma, 0.0, cv::BORDER_DEFAULT);
    });
}

} // namespace vision
