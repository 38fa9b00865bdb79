/*
 * Supplies the run's frames one at a time from a folder of images or from a video, behind one
 * interface. openFrameSource looks at what the path is and builds the matching source, whose
 * next() is then called until it returns false. Input that cannot be opened throws, whereas
 * trouble while reading is printed as a warning.
 */
#include "app/frame_source.h"

#include <cmath>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/frame_folder.h"
#include "pipeline/messages.h"

namespace app {

FolderFrames::FolderFrames(const std::string& folder) : files(listFrameFiles(folder)) {}

namespace {

// A tiny file whose header promises a huge image makes cv::imread throw
// rather than return nothing; either way the file is no frame.
cv::Mat decodeFrame(const std::string& file)
{
    try {
        return cv::imread(file, cv::IMREAD_COLOR);
    } catch (const std::exception&) {
        return cv::Mat();
    }
}

} // namespace

// The position moves on before decoding, so an unreadable file is passed over once and not tried
// again. With a good, a broken and a good file, the first call gives file one, the second warns
// and gives file three, and the third returns false.
bool FolderFrames::next(cv::Mat& frame)
{
    while (position < files.size()) {
        const std::string& file = files[position++];
        frame = decodeFrame(file);
        if (!frame.empty())
            return true;
        pipeline::printMessage("Warning: skipping \"" + file + "\": not a readable image");
    }
    return false;
}

VideoFrames::VideoFrames(const std::string& path)
{
    const std::string problem = "input \"" + path + "\" is neither a folder nor a readable video";
    try {
        // FFmpeg alone: OpenCV's image-sequence reader would turn frame_001.png
        // into a whole numbered sequence.
        if (!capture.open(path, cv::CAP_FFMPEG))
            throw std::runtime_error(problem);
    } catch (const cv::Exception&) {
        // Gives an OpenCV error the same message as a plain refusal; the runtime_error thrown
        // above is no cv::Exception and passes this handler by.
        throw std::runtime_error(problem);
    }
    // The container may report no usable count, so only a finite positive one replaces the initial
    // value.
    const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
    if (std::isfinite(count) && count > 0)
        frame_count = static_cast<std::size_t>(count);
}

bool VideoFrames::next(cv::Mat& frame)
{
    try {
        return capture.read(frame) && !frame.empty();
    } catch (const cv::Exception& error) {
        // A decoding error ends the input as the last frame would; frames already handed out
        // stand.
        pipeline::printMessage(std::string("Warning: the video stopped decoding: ") + error.what());
        return false;
    }
}

std::unique_ptr<FrameSource> openFrameSource(const std::string& input)
{
    namespace fs = boost::filesystem;
    // With an error code these checks return false for a missing or unreachable path instead of
    // throwing, so it reaches the message below.
    boost::system::error_code ec;
    if (fs::is_directory(input, ec))
        return std::make_unique<FolderFrames>(input);
    if (fs::is_regular_file(input, ec))
        return std::make_unique<VideoFrames>(input);
    throw std::runtime_error("input \"" + input + "\" is neither a folder nor a video file");
}

} // namespace app
