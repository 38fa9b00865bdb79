#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/frame_range.h"
#include "io/read_ahead.h"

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

    // The number the first frame next() gives has in the input: 1, or where
    // the range the source was opened with starts.
    virtual std::uint64_t firstFrameNumber() const { return 1; }

    // The files passed over so far as no readable frame.
    virtual std::size_t skippedCount() const { return 0; }

    // No further frame will be asked for: a source that works ahead of
    // next() stops doing so and lets go of what it holds.
    virtual void stop() {}
};

// Decodes one frame file: imread's pixels in BGR, or none and the reason
// when it is no image; and what libpng warned of in a PNG file that decoded.
DecodedFile decodeFrameFile(const std::string& file);

// Says what a decoder warned of in a frame file, in the run's words. The
// frames of one folder mostly come from one tool and warn alike, so each
// warning is said only for the first file that gives it.
class DecoderWarnings {
public:
    void sayOnce(const std::string& file, const std::string& warning);

private:
    std::set<std::string> said;
};

// The regular files of a folder in natural name order. A file that does not
// decode is skipped with a warning line: one stray file must not end a run.
// A folder without a single frame is said so when the files run out.
//
// The files are decoded ahead on several threads (see readAheadReaders), at
// most readAheadWindow(readers) of them at a time beyond the last one given,
// and given in order; a skipped file's warning comes when next() reaches it.
class FolderFrames : public FrameSource {
public:
    explicit FolderFrames(const std::string& folder);
    explicit FolderFrames(const std::string& folder, std::size_t readers);
    // Only the files of `range`, the n-th file of the listing being frame n:
    // the first is read without reading those before it. A time needs a
    // frame rate, which a folder has not: refused with std::runtime_error,
    // as is a start past the last file.
    FolderFrames(const std::string& folder, const base::FrameRange& range);
    FolderFrames(const std::string& folder, const base::FrameRange& range, std::size_t readers);
    ~FolderFrames() override;
    bool next(cv::Mat& frame) override;
    std::size_t expectedCount() const override { return files.size() - skipped; }
    std::string frameLabel() const override;
    std::uint64_t firstFrameNumber() const override { return first_number; }
    std::size_t skippedCount() const override { return skipped; }
    void stop() override;
    // The file of the frame that next() gave last, so that it can be read
    // again without listing the folder anew.
    const std::string& frameFile() const { return files[position - 1]; }

private:
    std::string folder;
    std::uint64_t first_number = 1; // before `files`, which sets it
    std::vector<std::string> files;
    std::size_t position = 0;
    std::size_t skipped = 0;
    DecoderWarnings warnings;
    std::unique_ptr<ReadAhead> read_ahead; // last: it calls back into `files`
};

// A folder gives its files, a regular file is read as a video (through the
// video module, see io/video/video_module.h), either kept to `range`.
// Throws std::runtime_error naming the input when neither works, or when
// the range does not fit it.
std::unique_ptr<FrameSource> openFrameSource(const std::string& input, const base::FrameRange& range = {});

} // namespace io
