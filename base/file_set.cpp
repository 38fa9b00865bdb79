/*
 * Stages output files under hidden temporary names and moves them to their final names in one
 * commit. stage and write both go through create, which records each file in the set; commit then
 * syncs them, puts them in place, removes the earlier run's files and syncs the folders. A file's
 * temporary path is emptied once it is in place, which is how the cleanup knows what is left to
 * remove. The naming functions at the top let a later run recognise and remove what a killed run
 * left.
 */
#include "base/file_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "base/file_writing.h"

namespace base {

namespace fs = boost::filesystem;
using namespace writing;

namespace {

// Marks a name as a set's temporary, so that a user's own hidden file is
// never taken for one.
const std::string temporary_mark = ".orvane-";
// temporaryNameFor and finalNameOfTemporary both count on this length, so the fallback without
// randomness must give six characters too.
constexpr std::size_t random_part = 6;

// Works on the text alone, so "out/./a.mp4" and "out/a.mp4" compare equal, while links are not
// resolved.
std::string normalPath(const std::string& path)
{
    return fs::path(path).lexically_normal().string();
}

// A set's file that is a device or a pipe gets the content of its
// temporary, as it comes.
std::string copyInto(const std::string& temporary, const fs::path& target)
{
    const int in = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemError(errno);
    // O_NONBLOCK makes the open fail when a pipe has no reader. The flag is cleared right after,
    // so that the writes wait for a slow reader instead of failing with EAGAIN.
    const int out = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) {
        // Saved first, as the close may change errno.
        const int error = errno;
        ::close(in);
        return systemError(error);
    }
    ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
    std::string reason;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            reason = systemError(errno);
        // Zero is the end of the temporary and a negative count an error already noted; both end
        // the copy.
        if (got <= 0)
            break;
        reason = writeAll(out, std::string(buffer, static_cast<std::size_t>(got)));
        if (!reason.empty())
            break;
    }
    if (::close(out) != 0 && reason.empty())
        reason = systemError(errno);
    ::close(in);
    return reason;
}

} // namespace

std::string temporaryNameFor(const std::string& name)
{
    boost::system::error_code error;
    auto random = fs::unique_path(std::string(random_part, '%'), error).string();
    // Always six digits, from 100000 to 999999: process 1234567 gives 334567 + 100000 = 434567.
    if (error)
        random = std::to_string(100000 + ::getpid() % 900000);
    return "." + name + temporary_mark + random;
}

std::string finalNameOfTemporary(const std::string& temporary_name)
{
    // For ".scene-001.mp4.orvane-3f9a0c" the tail is 8 + 6 = 14 of 28 characters; dropping it and
    // the leading dot leaves the 13 of "scene-001.mp4". The shortest name accepted has a dot, one
    // character and the tail.
    const std::size_t tail = temporary_mark.size() + random_part;
    const std::size_t length = temporary_name.size();
    if (length < tail + 2 || temporary_name[0] != '.' ||
        temporary_name.compare(length - tail, temporary_mark.size(), temporary_mark) != 0)
        return "";
    const bool random = std::all_of(temporary_name.end() - random_part, temporary_name.end(),
                                    [](unsigned char c) { return std::isalnum(c) != 0; });
    return random ? temporary_name.substr(1, length - tail - 1) : "";
}

std::vector<std::string> filesNamedLike(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours)
{
    std::vector<std::string> found;
    boost::system::error_code error;
    // A folder that cannot be opened sets the error, so the loop never runs and the result is
    // empty.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // symlink_status looks at the entry itself, so a link to a folder is listed like a file;
        // unlinking it removes the link only.
        if (ours(name) && !fs::is_directory(entry->symlink_status()))
            found.push_back(entry->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void removeLeftoverTemporaries(const std::string& folder,
                               const std::function<bool(const std::string& name)>& ours)
{
    const auto leftovers = filesNamedLike(folder, [&](const std::string& name) {
        const std::string final_name = finalNameOfTemporary(name);
        return !final_name.empty() && ours(final_name);
    });
    for (const auto& leftover : leftovers)
        if (::unlink(leftover.c_str()) != 0 && errno != ENOENT)
            throw OutputProblem("cannot remove the temporary file \"" + leftover + "\" of an earlier run: " +
                                systemError(errno));
}

FileSet::~FileSet()
{
    // After a complete commit every temporary path is empty and this does nothing.
    dropTemporaries();
}

void FileSet::dropTemporaries() noexcept
{
    for (auto& file : files)
        if (!file.temporary.empty()) {
            ::unlink(file.temporary.c_str());
            // Forgotten only after the unlink, so that a stop signal in between still finds the
            // temporary registered.
            file.registered.forget();
            file.temporary.clear();
        }
}

// Returns the open descriptor, which the caller must close. The file joins the set only at the
// end, so a failure before that has to remove its temporary here.
int FileSet::create(const std::string& final_path)
{
    Staged file;
    file.final_path = final_path;
    const fs::path target = writtenFile(final_path);
    file.target = target.string();
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) == 0) {
        if (S_ISDIR(old_file.st_mode))
            throw OutputProblem("cannot write \"" + final_path + "\": it is a folder");
        file.in_place = isDeviceOrPipe(old_file);
        file.had_file = S_ISREG(old_file.st_mode);
        file.mode = old_file.st_mode & 07777;
    }
    // A device's folder, such as /dev, is seldom one to write in.
    boost::system::error_code error;
    // A rename works only within one file system, so a plain file's temporary must lie in the
    // target's folder. A device's content is copied instead and can wait elsewhere.
    const fs::path folder = file.in_place ? fs::temp_directory_path(error) : folderOf(target);
    const std::string name = target.filename().string();
    fs::path temporary;
    const int fd = createExclusive(folder, [&] { return temporaryNameFor(name); }, temporary);
    if (fd < 0)
        throw OutputProblem("cannot write in output folder \"" + folder.string() +
                            "\": " + systemError(errno));
    file.temporary = temporary.string();
    file.registered = RegisteredTemporary(file.temporary);
    // The file was created with the usual rights less the umask; fchmod ignores the umask and
    // gives exactly the old ones.
    if (file.had_file && ::fchmod(fd, file.mode) != 0) {
        const int failure = errno;
        ::close(fd);
        ::unlink(file.temporary.c_str());
        throw OutputProblem("cannot write \"" + final_path + "\": " + systemError(failure));
    }
    files.push_back(std::move(file));
    return fd;
}

std::string FileSet::stage(const std::string& final_path)
{
    // The writer opens the file by its path, so the descriptor is not kept; commit opens the file
    // again to sync it.
    const int fd = create(final_path);
    ::close(fd);
    return files.back().temporary;
}

void FileSet::write(const std::string& final_path, const std::string& bytes)
{
    const int fd = create(final_path);
    std::string reason = writeAll(fd, bytes);
    if (::close(fd) != 0 && reason.empty())
        reason = systemError(errno);
    if (!reason.empty())
        throw OutputProblem("cannot write \"" + final_path + "\": " + reason);
}

void FileSet::replaceEarlier(const std::vector<std::string>& paths)
{
    earlier.insert(earlier.end(), paths.begin(), paths.end());
}

// When this throws, the temporary path is still set, so that commit's call of dropTemporaries
// removes the file.
void FileSet::putInPlace(Staged& file)
{
    const std::string reason = file.in_place ? copyInto(file.temporary, file.target)
                               : ::rename(file.temporary.c_str(), file.target.c_str()) == 0
                                   ? ""
                                   : systemError(errno);
    if (!reason.empty())
        throw OutputProblem("cannot write \"" + file.final_path + "\": " + reason);
    // A rename uses the temporary up, a copy leaves it behind.
    if (file.in_place)
        ::unlink(file.temporary.c_str());
    file.registered.forget();
    file.temporary.clear();
}

void FileSet::commit()
{
    // All files are synced before the first rename, so a disk that fails here has changed no final
    // name.
    for (const auto& file : files) {
        if (file.in_place)
            continue;
        // fsync flushes the file's data whichever descriptor wrote it, so a read-only one will do,
        // also for files filled by a writer of their own.
        const int fd = ::open(file.temporary.c_str(), O_RDONLY | O_CLOEXEC);
        std::string reason = fd < 0 ? systemError(errno) : syncDescriptor(fd);
        if (fd >= 0)
            ::close(fd);
        if (!reason.empty()) {
            dropTemporaries();
            throw OutputProblem("cannot write \"" + file.final_path + "\": " + reason);
        }
    }
    for (std::size_t done = 0; done < files.size(); ++done) {
        try {
            putInPlace(files[done]);
        } catch (const OutputProblem& problem) {
            // Files already placed have no temporary path and are passed over. If the second of
            // three fails, done is 1: the temporaries of the second and third go, and the message
            // says 1 of 3.
            dropTemporaries();
            if (done == 0)
                throw;
            throw OutputProblem(std::string(problem.what()) + " (" + std::to_string(done) + " of " +
                                std::to_string(files.size()) + " files were already in place)");
        }
    }

    std::set<std::string> written;
    std::set<std::string> folders;
    for (const auto& file : files) {
        // Both names count as written, so that an earlier path naming either a link or the file
        // behind it is not removed as outdated.
        written.insert(normalPath(file.final_path));
        written.insert(normalPath(file.target));
        if (!file.in_place)
            folders.insert(folderOf(file.target).string());
    }
    for (const auto& path : earlier) {
        if (written.count(normalPath(path)))
            continue;
        // An earlier file that is already gone is as good as removed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw OutputProblem("cannot remove \"" + path + "\" of an earlier run: " + systemError(errno));
        folders.insert(folderOf(path).string());
    }
    // The set holds each folder once, however many files changed in it.
    for (const auto& folder : folders) {
        const std::string reason = syncFolder(folder);
        if (!reason.empty())
            throw OutputProblem("cannot sync output folder \"" + folder + "\": " + reason);
    }
}

} // namespace base
