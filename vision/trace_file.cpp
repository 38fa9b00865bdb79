/*
 * Writes CSV rows to a file as they come and holds back what could not be written for the next
 * attempt. The constructor checks the path and queues the notes and header; addRow() adds a row to
 * that text, and writePending() opens the file when needed and drains it. The descriptor then
 * stays open until destruction, so the file is emptied only once.
 */
#include "vision/trace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_replacement.h"
#include "base/messages.h"
#include "formats/trace_notes.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "pipeline/settings_override.h"

namespace vision {

const char* const trace_file_key = "trace_file";

TraceFile::TraceFile(const std::string& stage, const std::string& key, std::string path,
                     std::string header)
    : file_path(std::move(path)),
      pending(formats::traceNoteLines(pipeline::OverridesInForce::texts()) + std::move(header) + "\n")
{
    if (file_path.empty())
        throw pipeline::UnusableSettingError(stage, key, "the file name is empty");
    const std::string obstacle = base::replacementObstacle(file_path);
    if (!obstacle.empty())
        throw pipeline::UnusableSettingError(stage, key,
                                             "cannot write \"" + file_path + "\": " + obstacle);
}

TraceFile::~TraceFile()
{
    if (fd >= 0)
        ::close(fd);
}

void TraceFile::addRow(const std::string& row)
{
    pending += row;
    pending += '\n';
    const std::string reason = writePending();
    if (!reason.empty() && !failing)
        base::printMessage("Error: cannot write \"" + file_path + "\": " + reason);
    failing = !reason.empty();
    pipeline::noteOutputWrite(file_path, reason.empty());
}

std::string TraceFile::writePending()
{
    // O_APPEND also matters after a cut: the descriptor's offset stays past the new end, and a
    // plain write there would leave a gap of zero bytes.
    if (fd < 0) {
        // Without a reader a pipe fails at once instead of holding the run.
        fd = ::open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NONBLOCK | O_CLOEXEC,
                    0666);
        // fd stays -1 and the pending text stays whole, so the next row tries to open again with
        // the header still in front.
        if (fd < 0)
            return std::strerror(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        struct stat info {};
        regular_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    }
    std::size_t done = 0;
    while (done < pending.size()) {
        const ssize_t wrote = ::write(fd, pending.data() + done, pending.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        // Taken before ftruncate, which may change errno. A write of 0 bytes sets no errno, so EIO
        // stands for it and the loop ends.
        const std::string reason = std::strerror(wrote < 0 ? errno : EIO);
        // A file is cut back to its last whole row and the same rows go again
        // later; what a pipe or a device was given cannot be taken back, so
        // only the rest follows.
        if (!regular_file || ::ftruncate(fd, static_cast<off_t>(kept)) != 0) {
            // If 60 of 100 bytes went into a pipe, the 60 are dropped and 40 remain; a file that
            // was cut back keeps all 100 pending.
            kept += static_cast<long long>(done);
            pending.erase(0, done);
        }
        return reason;
    }
    kept += static_cast<long long>(pending.size());
    pending.clear();
    return "";
}

std::unique_ptr<TraceFile> optionalTraceFile(const pipeline::StageSettings& config,
                                             const std::string& stage, const std::string& header)
{
    const auto path = config.optionalText(trace_file_key);
    if (!path)
        return nullptr;
    // A path the constructor refuses throws through here, so nullptr never stands for an unusable
    // file.
    return std::make_unique<TraceFile>(stage, trace_file_key, *path, header);
}

} // namespace vision
