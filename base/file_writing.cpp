/*
 * System call steps shared by the single-file replacement and the file set: resolving the target,
 * creating a temporary, writing and syncing. Failures come back as the system's text, or as -1
 * with errno from createExclusive, and nothing here throws an error of its own making.
 */
#include "base/file_writing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

namespace base {
namespace writing {

namespace fs = boost::filesystem;

namespace {

// Enough for names drawn at random; a name given by a test that is always
// taken ends the creation instead of looping.
constexpr int name_attempts = 8;

} // namespace

std::string systemError(int number)
{
    return std::strerror(number);
}

fs::path writtenFile(const std::string& path)
{
    boost::system::error_code error;
    if (fs::is_symlink(path, error)) {
        // canonical fails for a link that leads nowhere, and the path itself is then returned.
        const auto target = fs::canonical(path, error);
        if (!error)
            return target;
    }
    return path;
}

fs::path folderOf(const fs::path& file)
{
    // A bare name such as "a.txt" has an empty parent, which could not be opened as a folder.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

bool isDeviceOrPipe(const struct stat& info)
{
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string writeAll(int fd, const std::string& content)
{
    for (std::size_t done = 0; done < content.size();) {
        // A write may take only part: if 4 of 10 bytes went, the next call starts at byte 4 with 6
        // left. An interrupted call is repeated from the same place.
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno != EINTR)
            return systemError(errno);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
    return "";
}

std::string syncDescriptor(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != EROFS)
        return systemError(errno);
    return "";
}

std::string writeInPlace(const fs::path& target, const std::string& content)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string reason = writeAll(fd, content);
    if (::close(fd) != 0 && reason.empty())
        reason = systemError(errno);
    return reason;
}

int createExclusive(const fs::path& folder, const std::function<std::string()>& next_name, fs::path& created)
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        created = folder / next_name();
        const int fd = ::open(created.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; for other errors, such as a missing folder,
        // errno is left for the caller.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return "";
    const std::string reason = syncDescriptor(fd);
    ::close(fd);
    return reason;
}

} // namespace writing
} // namespace base
