#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace io {

// Where the frames of a run come from, one decoded image at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The next frame; false when there are no more.
    virtual bool next(cv::Mat& frame) = 0;

    // How many frames to expect, or 0 when that is not known in advance.
    // Files found not to be frames are no longer expected.
    virtual std::size_t expectedCount() const = 0;

    // Names the frame that next() gave last, for messages: the file in
    // quotes, or its number in a video.
    virtual std::string frameLabel() const = 0;
};

// The regular files of a folder in natural name order. A file that does not
// decode is skipped with a warning line: one stray file must not end a run.
// A folder without a single frame is said so when the files run out.
class FolderFrames : public FrameSource {
public:
    explicit FolderFrames(const std::string& folder);
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return files.size() - skipped; }
    std::string frameLabel() const override;
    // The file of the frame that next() gave last, so that it can be read
    // again without listing the folder anew.
    const std::string& frameFile() const { return files[position - 1]; }

private:
    std::string folder;
    std::vector<std::string> files;
    std::size_t position = 0;
    std::size_t skipped = 0;
};

// The frames of a video file, decoded in order. A video that ends before
// the frame count its container announces is said to be cut short.
class VideoFrames : public FrameSource {
public:
    explicit VideoFrames(const std::string& path);
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return frame_count; }
    std::string frameLabel() const override;

private:
    bool readFrame(cv::Mat& frame);

    std::string path;
    cv::VideoCapture capture;
    std::size_t frame_count = 0;
    std::size_t frames_read = 0;
    bool ended = false;
};

// A folder gives its files, a regular file is read as a video. Throws
// std::runtime_error naming the input when neither works.
std::unique_ptr<FrameSource> openFrameSource(const std::string& input);

} // namespace io
