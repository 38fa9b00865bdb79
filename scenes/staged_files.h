#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

// An output that cannot be written: its folder, or a file in it.
class OutputProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files written under temporary names beside their final ones and given the
// final names together once all are complete, so that a run that stops
// half-way leaves nothing under a final name. The temporary names are
// created exclusively, the files reach the disk before the rename, and a set
// dropped before commit() removes its temporary files. All the safe-write
// details live here, so that one place changes when the programs come to
// share a helper for them.
class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // A new empty temporary file beside `final_path` for a writer of its
    // own to fill; returns its path. Throws OutputProblem.
    std::string stage(const std::string& final_path);

    // Stages `bytes` for `final_path`. Throws OutputProblem.
    void write(const std::string& final_path, const std::string& bytes);

    // Flushes every staged file to disk and gives each its final name, in
    // the order staged. Throws OutputProblem.
    void commit();

    std::size_t size() const { return files.size(); }

private:
    struct Staged {
        std::string temporary;
        std::string final_path;
    };
    int create(const std::string& final_path, std::string& temporary);

    std::vector<Staged> files;
    bool committed = false;
};

} // namespace scenes
