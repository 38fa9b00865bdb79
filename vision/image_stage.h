#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <opencv2/core.hpp>

#include "pipeline/stage.h"
#include "pipeline/tray.h"

namespace vision {

enum class PixelCopy {
    header, // the operation may write into the buffer the input slot shares
    deep    // the operation works on private pixels; the input stays untouched
};

// The per-frame work that every image conditioning stage shares: fetch the
// input image, run the stage's operation on a copy of its header (or of its
// pixels) in place, and store the result as a new image object.
//
// OpenCV reuses a destination buffer whose size and element type already fit,
// so an operation that keeps both writes through to the input slot's pixels,
// while one that changes either leaves them alone. Stages rely on that.
template <typename Operation>
bool conditionImage(pipeline::Tray& tray, const std::string& input_slot,
                    const std::string& output_slot, Operation&& operation,
                    PixelCopy copy = PixelCopy::header)
{
    const auto img_ptr = tray.get<std::shared_ptr<cv::Mat>>(input_slot);
    if (!img_ptr || !*img_ptr)
        return false;
    cv::Mat img = copy == PixelCopy::deep ? (*img_ptr)->clone() : **img_ptr;
    operation(img);
    tray.put(output_slot, std::make_shared<cv::Mat>(img));
    return true;
}

// Base of the image conditioning stages: reads the slot keys that all of them
// share, so that each stage adds only its own keys and its operation.
class ImageStage : public pipeline::Stage {
public:
    // Where the result goes: a slot named by "output_image", or back under
    // the input slot for a stage that has no output key.
    enum class Output { own_slot, input_slot };

    // The slots every conditioning stage has: an image in, and an image out,
    // under "output_image" or back under the input slot.
    static pipeline::StageContract<ImageStage> contract(Output output);

    ImageStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
               std::shared_ptr<pipeline::Tray> tray, Output output = Output::own_slot);

protected:
    template <typename Operation>
    bool conditionImage(pipeline::Tray& tray, Operation&& operation,
                        PixelCopy copy = PixelCopy::header) const
    {
        return vision::conditionImage(tray, input_image, output_image,
                                      std::forward<Operation>(operation), copy);
    }

    std::string input_image;
    std::string output_image;
};

} // namespace vision
