#pragma once

#include <functional>
#include <string>

namespace base {

// Gives the name of the temporary file a replacement writes first, from the
// replaced file's own name; the temporary lands in the same folder. Asked
// again when the name it gave is already taken.
using TemporaryName = std::function<std::string(const std::string& file_name)>;

// The file's name followed by eight random hex digits and ".tmp".
std::string randomTemporaryName(const std::string& file_name);

// Replaces the content of the file at `path` as one step that a crash of
// the process or of the machine cannot split: afterwards the file holds its
// old content or the new one, whole. The new content goes to a fresh
// temporary file beside it, created exclusively so that nothing planted
// under that name is written through, and is synced to the disk before it
// is renamed over the old file; the folder is synced after the rename.
//
// A link is followed and the file it leads to is replaced, so the link
// stays. The old file's rights pass to the new one; a new file gets the
// usual ones. A device or a pipe, such as /dev/null, is written in place (a
// pipe without a reader fails at once instead of waiting for one).
//
// Returns why it failed (the system's text, such as "No such file or
// directory"), or an empty string. A failure leaves no temporary behind.
std::string replaceFileContent(const std::string& path, const std::string& content,
                               const TemporaryName& temporary_name = randomTemporaryName);

// Why replaceFileContent could not write `path` as things stand, found
// without creating or changing anything: a folder that does not exist or
// may not be written, a name that runs through a file, a folder in the
// file's place, a device or pipe that may not be written. Empty when a
// write may go ahead (it can still fail later, on a full disk say).
std::string replacementObstacle(const std::string& path);

} // namespace base
