/*
 * Writes output files under hidden temporary names and renames them one after another at the end.
 * stage() and write() both go through create(), which records each temporary in `files`. commit()
 * walks that list, and the destructor walks it too unless `committed` is set, so commit() comes
 * last, once the writers filling staged files are done.
 */
#include "scenes/staged_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

namespace scenes {

namespace fs = boost::filesystem;

namespace {

std::string folderOf(const std::string& path)
{
    // A bare name has no parent: "out.png" gives ".", while "a/out.png" gives "a".
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// mkstemp makes files only their owner may read; a finished output gets
// the rights any new file of the user gets.
mode_t newFileMode()
{
    // umask() tells the old mask only by setting a new one, so the old one goes straight back.
    // With 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

StagedFiles::~StagedFiles()
{
    if (committed)
        return;
    for (const auto& file : files)
        ::unlink(file.temporary.c_str());
}

int StagedFiles::create(const std::string& final_path, std::string& temporary)
{
    const std::string folder = folderOf(final_path);
    boost::system::error_code ec;
    if (fs::is_directory(final_path, ec))
        throw OutputProblem("cannot write \"" + final_path + "\": it is a folder");
    // The temporary shares the final file's folder because rename() does not work across file
    // systems. mkostemp replaces the X's in place.
    std::string pattern = folder + "/." + fs::path(final_path).filename().string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw OutputProblem("cannot write in output folder \"" + folder + "\": " + std::strerror(errno));
    ::fchmod(fd, newFileMode());
    temporary = pattern;
    files.push_back({temporary, final_path});
    return fd;
}

std::string StagedFiles::stage(const std::string& final_path)
{
    std::string temporary;
    ::close(create(final_path, temporary));
    return temporary;
}

void StagedFiles::write(const std::string& final_path, const std::string& bytes)
{
    std::string temporary;
    const int fd = create(final_path, temporary);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // errno is kept before close(), which may change it. A write of 0 bytes sets no errno,
            // so it is reported as a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            throw OutputProblem("cannot write \"" + final_path + "\": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0)
        throw OutputProblem("cannot write \"" + final_path + "\": " + std::strerror(errno));
}

void StagedFiles::commit()
{
    std::set<std::string> folders;
    // Contents are flushed before the first rename, so that a crash cannot leave a final name on
    // an unflushed file. The set holds a folder once, however many files share it.
    for (const auto& file : files) {
        syncPath(file.temporary, O_RDONLY);
        folders.insert(folderOf(file.final_path));
    }
    for (const auto& file : files)
        if (std::rename(file.temporary.c_str(), file.final_path.c_str()) != 0)
            throw OutputProblem("cannot write \"" + file.final_path + "\": " + std::strerror(errno));
    // A throw above leaves this false, and the destructor then unlinks what still has its
    // temporary name.
    committed = true;
    for (const auto& folder : folders)
        syncPath(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace scenes
