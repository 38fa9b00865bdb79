#include "vision/write_tags_stage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "pipeline/messages.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"

namespace vision {

namespace {

namespace fs = boost::filesystem;

std::string lastSystemError()
{
    return std::strerror(errno);
}

// The file that writing to `filename` in place would change: a link is
// followed, so that replacing the file leaves the link standing.
fs::path replacedFile(const std::string& filename)
{
    boost::system::error_code error;
    if (fs::is_symlink(filename, error)) {
        const auto target = fs::canonical(filename, error);
        if (!error)
            return target;
    }
    return filename;
}

// A device or a pipe, such as /dev/null, is written in place: replacing it
// would leave a plain file where the device was. A pipe without a reader
// fails at once instead of waiting for one.
std::string writeInPlace(const fs::path& target, const std::string& content)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lastSystemError();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string reason;
    for (std::size_t done = 0; done < content.size() && reason.empty();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno != EINTR)
            reason = lastSystemError();
        else if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0 && reason.empty())
        reason = lastSystemError();
    return reason;
}

// Replaces the file's content as one step: the text goes to a temporary file
// beside it, which is then renamed over the old one, so that a run which
// dies mid-write leaves the previous result whole. Returns the reason of a
// failure, or an empty string.
std::string replaceFileContent(const std::string& filename, const std::string& content)
{
    const fs::path target = replacedFile(filename);
    boost::system::error_code error;
    if (fs::is_other(fs::status(target, error)))
        return writeInPlace(target, content);
    const fs::path temporary =
        target.parent_path() / fs::unique_path(target.filename().string() + ".%%%%-%%%%.tmp");

    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return lastSystemError();
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    std::string reason = written ? "" : lastSystemError();
    if (std::fclose(file) != 0 && reason.empty())
        reason = lastSystemError();

    if (reason.empty()) {
        // Keep the rights the old file had; a new file gets the usual ones.
        boost::system::error_code ignored;
        const auto old_status = fs::status(target, ignored);
        if (fs::is_regular_file(old_status))
            fs::permissions(temporary, old_status.permissions(), ignored);
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            reason = lastSystemError();
    }
    if (!reason.empty())
        std::remove(temporary.c_str());
    return reason;
}

} // namespace

std::string tagsCsv(const TagList& tags)
{
    std::string text = "Keyframe,Class\n";
    for (const auto& tag : tags)
        text += std::to_string(tag.keyframe) + "," + std::to_string(tag.class_id) + "\n";
    return text;
}

WriteTagsStage::WriteTagsStage(std::string name,
                               const std::shared_ptr<boost::property_tree::ptree>& settings,
                               std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    input_tags = readSlot(config, "input_tags");
    filename = config.text("filename");
    input_keyframe = readOptionalSlot(config, "input_keyframe");
    pipeline::noteOutputExpected(filename);
}

WriteTagsStage::~WriteTagsStage() = default;

bool WriteTagsStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto tags_ptr = tray->get<std::shared_ptr<TagList>>(input_tags);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!tags_ptr || !*tags_ptr)
        return false;
    if (!keyframe_ptr || !*keyframe_ptr)
        return true;

    const std::string reason = replaceFileContent(filename, tagsCsv(**tags_ptr));
    if (!reason.empty())
        pipeline::printMessage("Error: cannot write \"" + filename + "\": " + reason);
    pipeline::noteOutputWrite(filename, reason.empty());
    return true;
}

} // namespace vision
