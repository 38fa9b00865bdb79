#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/temporary_files.h"

namespace base {

// An output that cannot be written: its folder, or a file in it.
class OutputProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files written under temporary names and given their final names together
// once all are complete, so that a run that stops half-way leaves nothing
// under a final name. Each temporary is a hidden name beside the file it
// becomes (".scene-001.mp4.orvane-3f9a0c" for "scene-001.mp4"), created
// exclusively and registered, so that a stop signal that ends the program
// at once removes it too (base/stop_signals.h). A set dropped before
// commit() removes its temporaries.
//
// As base::replaceFileContent does for one file: a final name that is a
// link is followed and the file it leads to replaced, a device or a pipe
// is written in place (its content waits in the system's temporary folder
// until the commit), and a replaced file keeps its rights.
class FileSet {
public:
    FileSet() = default;
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // A new empty temporary file for `final_path`, for a writer of its own
    // to fill; returns its path. Throws OutputProblem.
    std::string stage(const std::string& final_path);

    // Stages `bytes` for `final_path`. Throws OutputProblem.
    void write(const std::string& final_path, const std::string& bytes);

    // Files of an earlier run that this set replaces: at commit, those the
    // set does not write anew are removed after the new ones are in place.
    void replaceEarlier(const std::vector<std::string>& paths);

    // Syncs every staged file to the disk, gives each its final name in
    // the order staged, removes the earlier run's files and syncs the
    // folders. Throws OutputProblem naming the file, and then leaves:
    //  - when a staged file fails to reach the disk: every final name as
    //    it was, and no temporary;
    //  - when a rename fails part-way (a folder changed under the run, say):
    //    the files before it with their new content, it and the ones after
    //    it as they were, their temporaries removed, and no earlier file
    //    removed; the message says how many files were already in place;
    //  - when an earlier file cannot be removed, or a folder not synced:
    //    every new file in place.
    void commit();

    std::size_t size() const { return files.size(); }

private:
    struct Staged {
        std::string final_path;
        std::string target;    // what the final name leads to
        std::string temporary;
        RegisteredTemporary registered;
        bool in_place = false; // a device or a pipe
        bool had_file = false; // the rights of an older file to keep
        unsigned mode = 0;
    };
    int create(const std::string& final_path);
    void putInPlace(Staged& file);
    void dropTemporaries() noexcept;

    std::vector<Staged> files;
    std::vector<std::string> earlier;
};

// The hidden temporary name of a set for the file named `name`, and back:
// the name a temporary would become, or an empty string for any other name.
std::string temporaryNameFor(const std::string& name);
std::string finalNameOfTemporary(const std::string& temporary_name);

// The files in `folder` whose names `ours` takes for the program's own
// naming pattern, for FileSet::replaceEarlier. Sorted; empty for a folder
// that does not exist.
std::vector<std::string> filesNamedLike(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours);

// Removes the temporaries that a killed run of the program left in
// `folder`: the hidden names of sets whose final names `ours` takes for
// its own. Throws OutputProblem when one cannot be removed.
void removeLeftoverTemporaries(const std::string& folder,
                               const std::function<bool(const std::string& name)>& ours);

} // namespace base
