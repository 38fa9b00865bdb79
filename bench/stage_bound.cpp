// The stage bound: the orvane command itself, driver and hand-off included,
// fed from frames decoded before it starts, so that its rate is what the
// stages allow when decoding costs nothing. Takes orvane's own command line
// and prints its fps line; the input must be a folder.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/driver.h"
#include "bench/frame_files.h"
#include "vision/builtin_stages.h"

namespace {

// The frames of a folder, all decoded already, given one after another.
class DecodedFrames : public io::FrameSource {
public:
    explicit DecodedFrames(std::vector<cv::Mat> frames) : frames(std::move(frames)) {}
    bool next(cv::Mat& frame) override
    {
        if (given == frames.size())
            return false;
        frame = frames[given++];
        return true;
    }
    std::size_t expectedCount() const override { return frames.size(); }
    std::string frameLabel() const override { return "frame " + std::to_string(given); }

private:
    std::vector<cv::Mat> frames;
    std::size_t given = 0;
};

std::string inputOf(int argc, char* argv[])
{
    for (int k = 1; k + 1 < argc; ++k)
        if (std::string(argv[k]) == "-i" || std::string(argv[k]) == "--input")
            return argv[k + 1];
    return "";
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string folder = inputOf(argc, argv);
    if (folder.empty()) {
        std::cout << "Usage: orvane-stage-bound -p <pipeline.xml> -s <settings.json> -i <folder of frames>"
                  << std::endl;
        return 1;
    }
    auto frames = bench::decodedFramesOf(folder, cv::IMREAD_COLOR);
    if (!frames)
        return 2;
    auto decoded = std::make_shared<std::vector<cv::Mat>>(std::move(*frames));
    return app::runApplication(argc, argv, vision::builtinStages(),
                               [decoded](const std::string&, const base::FrameRange&) {
                                   return std::make_unique<DecodedFrames>(std::move(*decoded));
                               });
}
