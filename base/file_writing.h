#pragma once

// The steps that base/file_replacement and base/file_set take alike; not
// for the programs themselves.

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include <boost/filesystem/path.hpp>

namespace base {
namespace writing {

std::string systemError(int number);

// The file that writing to `path` changes: a link is followed, so that
// replacing the file leaves the link standing. A link to nothing is
// replaced itself.
boost::filesystem::path writtenFile(const std::string& path);

boost::filesystem::path folderOf(const boost::filesystem::path& file);

// Neither a plain file nor a folder: a device or a pipe, written in place,
// as replacing it would leave a plain file where it was.
bool isDeviceOrPipe(const struct stat& info);

// Empty, or why it failed.
std::string writeAll(int fd, const std::string& content);

// fsync, its result checked; a file system that cannot sync (EINVAL,
// EROFS) costs the durability only, so it is no failure.
std::string syncDescriptor(int fd);

// Writes `content` into a device or a pipe. A pipe without a reader fails
// at once instead of waiting for one.
std::string writeInPlace(const boost::filesystem::path& target, const std::string& content);

// A fresh file in `folder` under a name from `next_name`, asked again
// while the name it gives is taken (a few times at most). O_EXCL refuses
// any name that exists, a link included, so nothing is written through.
// Returns the descriptor, or -1 with errno set.
int createExclusive(const boost::filesystem::path& folder, const std::function<std::string()>& next_name,
                    boost::filesystem::path& created);

// Makes renames in the folder last. A folder the process may not open for
// reading costs only that durability; the content was synced before.
std::string syncFolder(const boost::filesystem::path& folder);

} // namespace writing
} // namespace base
