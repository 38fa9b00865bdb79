#include "pipeline/file_replacement.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

namespace pipeline {

namespace {

namespace fs = boost::filesystem;

// Enough for names drawn at random; a name given by a test that is always
// taken ends the replacement instead of looping.
constexpr int temporary_name_attempts = 8;

std::string systemError(int number)
{
    return std::strerror(number);
}

// The file that writing to `path` in place would change: a link is
// followed, so that replacing the file leaves the link standing.
fs::path replacedFile(const std::string& path)
{
    boost::system::error_code error;
    if (fs::is_symlink(path, error)) {
        const auto target = fs::canonical(path, error);
        if (!error)
            return target;
    }
    return path;
}

fs::path folderOf(const fs::path& file)
{
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

bool isDeviceOrPipe(const struct stat& info)
{
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string writeAll(int fd, const std::string& content)
{
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno != EINTR)
            return systemError(errno);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
    return "";
}

int syncRetrying(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result;
}

// A device or a pipe is written in place: replacing it would leave a plain
// file where the device was. A pipe without a reader fails at once instead
// of waiting for one.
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

// A fresh temporary file in `folder`, or -1 with errno set. O_EXCL refuses
// any name that exists, a link included, so nothing is written through.
int createTemporary(const fs::path& folder, const std::string& file_name,
                    const TemporaryName& temporary_name, fs::path& temporary)
{
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = folder / temporary_name(file_name);
        const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself last. The content was synced before, so a crash
// before this leaves the old file or the new one whole either way; a folder
// the process may not open for reading, or a file system without syncing
// of folders, therefore costs no more than the durability of the rename.
std::string syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string reason;
    if (syncRetrying(fd) != 0 && errno != EINVAL && errno != EROFS)
        reason = systemError(errno);
    ::close(fd);
    return reason;
}

} // namespace

std::string randomTemporaryName(const std::string& file_name)
{
    boost::system::error_code error;
    const auto name = fs::unique_path(file_name + ".%%%%-%%%%.tmp", error);
    if (!error)
        return name.string();
    // Without a source of randomness, a name of this process that no other
    // process would pick.
    static std::atomic<unsigned> counter{0};
    return file_name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

std::string replaceFileContent(const std::string& path, const std::string& content,
                               const TemporaryName& temporary_name)
{
    const fs::path target = replacedFile(path);
    struct stat old_file {};
    const bool had_file = ::stat(target.c_str(), &old_file) == 0;
    if (had_file && isDeviceOrPipe(old_file))
        return writeInPlace(target, content);

    const fs::path folder = folderOf(target);
    fs::path temporary;
    const int fd = createTemporary(folder, target.filename().string(), temporary_name, temporary);
    if (fd < 0)
        return systemError(errno);

    std::string reason = writeAll(fd, content);
    // Keep the rights the old file had; a new file gets the usual ones.
    if (reason.empty() && had_file && S_ISREG(old_file.st_mode) &&
        ::fchmod(fd, old_file.st_mode & 07777) != 0)
        reason = systemError(errno);
    if (reason.empty() && syncRetrying(fd) != 0)
        reason = systemError(errno);
    if (::close(fd) != 0 && reason.empty())
        reason = systemError(errno);
    if (reason.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        reason = systemError(errno);
    if (!reason.empty()) {
        ::unlink(temporary.c_str());
        return reason;
    }
    return syncFolder(folder);
}

std::string replacementObstacle(const std::string& path)
{
    if (path.empty())
        return systemError(ENOENT);
    const fs::path target = replacedFile(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return systemError(EISDIR);
        if (isDeviceOrPipe(info))
            return ::access(target.c_str(), W_OK) == 0 ? "" : systemError(errno);
    } else if (errno != ENOENT) {
        return systemError(errno);
    }
    // A replacement creates a file in the folder and renames it there.
    if (::access(folderOf(target).c_str(), W_OK) != 0)
        return systemError(errno);
    return "";
}

} // namespace pipeline
