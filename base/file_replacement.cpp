/*
 * Puts new content in a temporary file beside the target and renames it over the target.
 * replaceFileContent first resolves the target, hands devices and pipes to writeInPlace, and
 * otherwise creates, writes, sets the mode, syncs, closes and renames in that order, with the
 * first failure kept in one string. replacementObstacle looks at the same target beforehand and
 * changes nothing.
 */
#include "base/file_replacement.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "base/file_writing.h"
#include "base/temporary_files.h"

namespace base {

namespace fs = boost::filesystem;
using namespace writing;

std::string randomTemporaryName(const std::string& file_name)
{
    boost::system::error_code error;
    const auto name = fs::unique_path(file_name + ".%%%%-%%%%.tmp", error);
    if (!error)
        return name.string();
    // Without a source of randomness, a name of this process that no other
    // process would pick.
    static std::atomic<unsigned> counter{0};
    // The counter keeps names apart within the process: for process 4321, "a.txt" gives
    // "a.txt.4321-0.tmp", then "a.txt.4321-1.tmp".
    return file_name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

std::string replaceFileContent(const std::string& path, const std::string& content,
                               const TemporaryName& temporary_name)
{
    const fs::path target = writtenFile(path);
    struct stat old_file {};
    const bool had_file = ::stat(target.c_str(), &old_file) == 0;
    if (had_file && isDeviceOrPipe(old_file))
        return writeInPlace(target, content);

    const fs::path folder = folderOf(target);
    const std::string file_name = target.filename().string();
    fs::path temporary;
    const int fd = createExclusive(folder, [&] { return temporary_name(file_name); }, temporary);
    if (fd < 0)
        return systemError(errno);
    RegisteredTemporary registered(temporary.string());

    std::string reason = writeAll(fd, content);
    // Keep the rights the old file had; a new file gets the usual ones.
    if (reason.empty() && had_file && S_ISREG(old_file.st_mode) &&
        ::fchmod(fd, old_file.st_mode & 07777) != 0)
        reason = systemError(errno);
    if (reason.empty())
        reason = syncDescriptor(fd);
    // Closes even after an earlier failure, but a close error never hides the first reason.
    if (::close(fd) != 0 && reason.empty())
        reason = systemError(errno);
    if (reason.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        reason = systemError(errno);
    // With a reason set, the rename has not happened, so the target is still the old file.
    if (!reason.empty()) {
        ::unlink(temporary.c_str());
        return reason;
    }
    // The temporary name is gone after the rename, so it must no longer be registered. A failed
    // folder sync is still returned, with the new content already in place.
    registered.forget();
    return syncFolder(folder);
}

std::string replacementObstacle(const std::string& path)
{
    if (path.empty())
        return systemError(ENOENT);
    const fs::path target = writtenFile(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return systemError(EISDIR);
        if (isDeviceOrPipe(info))
            return ::access(target.c_str(), W_OK) == 0 ? "" : systemError(errno);
    } else if (errno != ENOENT) {
        // ENOENT only means there is no file yet; other errors, such as ENOTDIR for a name that
        // runs through a file, would stop a write too.
        return systemError(errno);
    }
    // A replacement creates a file in the folder and renames it there.
    if (::access(folderOf(target).c_str(), W_OK) != 0)
        return systemError(errno);
    return "";
}

} // namespace base
