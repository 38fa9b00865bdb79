#include "io/frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/messages.h"
#include "io/frame_folder.h"
#include "io/png_file.h"
#include "io/png_library.h"
#include "io/video_loader.h"

namespace io {

namespace {

// Up to `length` bytes of a file, fewer only at its end or on an error.
std::size_t readFully(int fd, unsigned char* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, buffer + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Larger files are left to cv::imread: no frame of the plain kind is that large.
constexpr off_t largest_file_read = off_t(256) << 20;

// The whole of a file that starts as a PNG file does, read in one go;
// false for any other file, and for one that cannot be read.
bool readPngFile(const std::string& file, std::vector<unsigned char>& content)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    std::size_t length = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= static_cast<off_t>(png_signature_size) &&
        status.st_size <= largest_file_read) {
        content.resize(static_cast<std::size_t>(status.st_size));
        // Its first bytes alone, so that a folder of another format is not
        // read twice over.
        length = readFully(fd, content.data(), png_signature_size);
        if (hasPngSignature(content.data(), length))
            length += readFully(fd, content.data() + length, content.size() - length);
        else
            length = 0;
    }
    ::close(fd);
    content.resize(length);
    return length > 0;
}

// The plain PNG files of most frame folders decode faster through
// decodePngFast; the other PNG files go through libpng with imread's
// transformations, so that libpng's warnings are the run's to say rather
// than lines on standard error. Both give imread's pixels. A PNG file that
// libpng gives up on is no frame, as it would be for imread, which would
// print libpng's error on standard error. Any file they leave, and every
// other format, is imread's. A tiny file whose header promises a huge image
// makes imread throw rather than return nothing; either way the file is no
// frame.
DecodedFile decodeFrame(const std::string& file)
{
    DecodedFile decoded;
    try {
        std::vector<unsigned char> content;
        if (readPngFile(file, content)) {
            if (decodePngFast(content.data(), content.size(), decoded.image))
                return decoded;
            if (decodePngWithLibpng(content.data(), content.size(), decoded.image, decoded.warning) !=
                LibpngDecoding::left_to_imread)
                return decoded;
        }
    } catch (const std::bad_alloc&) {
    }
    try {
        decoded.image = cv::imread(file, cv::IMREAD_COLOR);
    } catch (const std::exception&) {
        decoded.image = cv::Mat();
    }
    return decoded;
}

// Why a file gave no image: the system's reason when it cannot even be
// opened (its rights, most often), or that its content is no image.
std::string undecodableReason(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? "permission denied" : std::strerror(errno);
    ::close(fd);
    return "not a readable image";
}

} // namespace

DecodedFile decodeFrameFile(const std::string& file)
{
    DecodedFile decoded = decodeFrame(file);
    if (decoded.image.empty())
        decoded.problem = undecodableReason(file);
    return decoded;
}

void DecoderWarnings::sayOnce(const std::string& file, const std::string& warning)
{
    if (!warning.empty() && said.insert(warning).second)
        base::printMessage("Warning: frame \"" + file + "\": libpng: " + warning +
                           " (said once, for the first frame that gives it)");
}

FolderFrames::FolderFrames(const std::string& folder) : FolderFrames(folder, readAheadReaders())
{
}

FolderFrames::FolderFrames(const std::string& folder, std::size_t readers)
    : folder(folder), files(listFrameFiles(folder))
{
    read_ahead = std::make_unique<ReadAhead>(
        files.size(), [this](std::size_t index) { return decodeFrameFile(files[index]); }, readers,
        readAheadWindow(readers));
}

FolderFrames::~FolderFrames() = default;

void FolderFrames::stop()
{
    read_ahead->stop();
}

bool FolderFrames::next(cv::Mat& frame)
{
    DecodedFile decoded;
    while (position < files.size()) {
        if (!read_ahead->next(decoded))
            return false; // stopped
        const std::string& file = files[position++];
        if (!decoded.image.empty()) {
            warnings.sayOnce(file, decoded.warning);
            frame = std::move(decoded.image);
            return true;
        }
        ++skipped;
        base::printMessage("Warning: skipping \"" + file + "\": " + decoded.problem);
    }
    if (position == files.size() && skipped == files.size()) {
        ++position; // said once
        base::printMessage("Warning: input folder \"" + folder +
                           "\" holds no file that decodes as an image (subfolders are not read)");
    }
    return false;
}

std::string FolderFrames::frameLabel() const
{
    return position == 0 || position > files.size() ? "" : "\"" + files[position - 1] + "\"";
}

std::unique_ptr<FrameSource> openFrameSource(const std::string& input)
{
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (fs::is_directory(input, ec))
        return std::make_unique<FolderFrames>(input);
    if (fs::is_regular_file(input, ec))
        return openVideo(input);
    throw std::runtime_error("input \"" + input + "\" is neither a folder nor a video file");
}

} // namespace io
