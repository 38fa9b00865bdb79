/*
 * Gives the frames of a run from a folder of images or from a video, as openFrameSource finds the
 * input to be. For a folder, filesOfRange fixes the list of files first, then ReadAhead calls
 * decodeFrameFile on its own threads for indexes into that list. FolderFrames::next takes the
 * results in list order, on the caller's thread, and does all the warning and counting there. A
 * file without an image is therefore reported at its place in the order, not when it was decoded.
 */
#include "io/frame_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>
#include <utility>

#include <boost/filesystem.hpp>

#include "base/counted.h"
#include "base/messages.h"
#include "io/frame_folder.h"
#include "io/video_loader.h"
#include "replicas/image_reading.h"

namespace io {

namespace {

// Why a file gave no image: the system's reason when it cannot even be
// opened (its rights, most often), or that its content is no image.
std::string undecodableReason(const std::string& file)
{
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a named pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? "permission denied" : std::strerror(errno);
    ::close(fd);
    return "not a readable image";
}

} // namespace

DecodedFile decodeFrameFile(const std::string& file)
{
    DecodedFile decoded;
    try {
        decoded.image = replicas::readImageFile(file, decoded.warning);
    } catch (const std::runtime_error& missing_reader) {
        // A broken installation, said for each file it leaves unread: the
        // frames the program decodes itself still run.
        decoded.problem = missing_reader.what();
        return decoded;
    }
    if (decoded.image.empty())
        decoded.problem = undecodableReason(file);
    return decoded;
}

void DecoderWarnings::sayOnce(const std::string& file, const std::string& warning)
{
    // insert tells whether the text is new, so the same warning from a later file prints nothing.
    if (!warning.empty() && said.insert(warning).second)
        base::printMessage("Warning: frame \"" + file + "\": libpng: " + warning +
                           " (said once, for the first frame that gives it)");
}

// The files of a folder's listing that `range` keeps, and the number of the
// first of them.
static std::vector<std::string> filesOfRange(const std::string& folder, const base::FrameRange& range,
                                             std::uint64_t& first_number)
{
    const auto refuseTime = [&](const std::optional<base::FramePlace>& place, const char* option) {
        if (place && place->seconds)
            throw std::runtime_error(std::string("--") + option + " " + place->text +
                                     " is a time, and the frames of folder \"" + folder +
                                     "\" have none: give a frame number");
    };
    // Both ends are checked before the folder is listed, so a time is refused whatever the folder
    // holds.
    refuseTime(range.start, "start");
    refuseTime(range.end, "end");
    std::vector<std::string> files = listFrameFiles(folder);
    // The end is cut before the start, while index n - 1 still holds frame n. With 20 files and
    // the range 5 to 10, this keeps 10 files, the erase below drops 4, and 6 remain with
    // first_number at 5.
    if (range.end && range.end->frame < files.size())
        files.resize(range.end->frame);
    if (range.start && range.start->frame > 1) {
        if (range.start->frame > files.size())
            throw std::runtime_error("--start " + range.start->text + " lies past the last frame of folder \"" +
                                     folder + "\", which holds " +
                                     base::counted(files.size(), "file", "files"));
        files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(range.start->frame - 1));
        first_number = range.start->frame;
    }
    return files;
}

FolderFrames::FolderFrames(const std::string& folder) : FolderFrames(folder, readAheadReaders())
{
}

FolderFrames::FolderFrames(const std::string& folder, std::size_t readers)
    : FolderFrames(folder, base::FrameRange{}, readers)
{
}

FolderFrames::FolderFrames(const std::string& folder, const base::FrameRange& range)
    : FolderFrames(folder, range, readAheadReaders())
{
}

FolderFrames::FolderFrames(const std::string& folder, const base::FrameRange& range, std::size_t readers)
    : folder(folder), files(filesOfRange(folder, range, first_number))
{
    // The readers start at once and use `files` without a lock, so the list must be complete here
    // and must not change afterwards.
    read_ahead = std::make_unique<ReadAhead>(
        files.size(), [this](std::size_t index) { return decodeFrameFile(files[index]); }, readers,
        readAheadWindow(readers));
}

// Members go in reverse order of declaration, so read_ahead joins its threads while `files` still
// exists.
FolderFrames::~FolderFrames() = default;

void FolderFrames::stop()
{
    read_ahead->stop();
}

bool FolderFrames::next(cv::Mat& frame)
{
    DecodedFile decoded;
    while (position < files.size()) {
        // Each successful call takes one file, as `position` moves by one below; the two must stay
        // in step for the name to match the image.
        if (!read_ahead->next(decoded))
            return false; // stopped
        const std::string& file = files[position++];
        if (!decoded.image.empty()) {
            warnings.sayOnce(file, decoded.warning);
            frame = std::move(decoded.image);
            return true;
        }
        // Also lowers expectedCount, which subtracts the skipped files.
        ++skipped;
        base::printMessage("Warning: skipping \"" + file + "\": " + decoded.problem);
    }
    // Holds for an empty folder too, where both counts are 0. Moving `position` past the size
    // makes this false on later calls, and frameLabel then gives an empty text.
    if (position == files.size() && skipped == files.size()) {
        ++position; // said once
        base::printMessage("Warning: input folder \"" + folder +
                           "\" holds no file that decodes as an image (subfolders are not read)");
    }
    return false;
}

std::string FolderFrames::frameLabel() const
{
    // `position` is already one past the file given last: after the first file it is 1, and the
    // label names files[0].
    return position == 0 || position > files.size() ? "" : "\"" + files[position - 1] + "\"";
}

std::unique_ptr<FrameSource> openFrameSource(const std::string& input, const base::FrameRange& range)
{
    namespace fs = boost::filesystem;
    // With an error code the queries return false instead of throwing, so a path that cannot be
    // examined ends at the error below.
    boost::system::error_code ec;
    if (fs::is_directory(input, ec))
        return std::make_unique<FolderFrames>(input, range);
    if (fs::is_regular_file(input, ec))
        return openVideo(input, range);
    throw std::runtime_error("input \"" + input + "\" is neither a folder nor a video file");
}

} // namespace io
