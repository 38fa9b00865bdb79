#pragma once

#include <string>

namespace scenes {

// The folder a command writes into. It is made when missing, and checked
// at once for whether files can be made in it, before any long work; a
// folder made for a run that then fails goes again, when nothing is in it.
class OutputFolder {
public:
    // Throws OutputProblem naming the folder.
    explicit OutputFolder(const std::string& folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The run succeeded: the folder stays whatever happens next.
    void keep() { made = false; }

private:
    std::string folder;
    bool made = false;
};

} // namespace scenes
