#pragma once

#include <string>

#include "base/temporary_files.h"

namespace base {

// The folder a program writes a set of files into. It is made when
// missing, and checked at once for whether files can be made in it, before
// any long work; a folder made for a run that then fails goes again, when
// nothing is in it, and so does it when a stop signal ends the program.
class OutputFolder {
public:
    // Throws OutputProblem (base/file_set.h) naming the folder.
    explicit OutputFolder(const std::string& folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The run succeeded: the folder stays whatever happens next.
    void keep();

private:
    std::string folder;
    bool made = false;
    RegisteredTemporary registered;
};

} // namespace base
