#include "replicas/image_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "base/program_module.h"
#include "replicas/imread_module.h"
#include "replicas/opencv_calls.h"
#include "replicas/png_file.h"
#include "replicas/png_library.h"

namespace replicas {

namespace {

using ReadImage = decltype(&orvaneReadImage);

ReadImage imreadModule()
{
    static const ReadImage read = reinterpret_cast<ReadImage>(base::programModuleEntry(
        ORVANE_IMREAD_MODULE, ORVANE_READ_IMAGE_SYMBOL, "the image file reader"));
    return read;
}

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

} // namespace

cv::Mat readImageFile(const std::string& file, std::string& warning)
{
    cv::Mat image;
    try {
        std::vector<unsigned char> content;
        if (!openCvCallsChosen() && readPngFile(file, content)) {
            if (decodePngFast(content.data(), content.size(), image))
                return image;
            if (decodePngWithLibpng(content.data(), content.size(), image, warning) !=
                LibpngDecoding::left_to_imread)
                return image;
        }
    } catch (const std::bad_alloc&) {
    }
    // Outside the catch below: a module that cannot be loaded is no
    // unreadable frame but a broken installation, and says so.
    const ReadImage read = imreadModule();
    try {
        read(file, cv::IMREAD_COLOR, image);
    } catch (const std::exception&) {
        image = cv::Mat();
    }
    return image;
}

} // namespace replicas
