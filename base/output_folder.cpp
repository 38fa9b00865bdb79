/*
 * Makes sure an output folder exists and can be written before work starts, and removes a folder
 * it made unless keep is called.
 */
#include "base/output_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "base/file_set.h"

namespace base {

namespace fs = boost::filesystem;

OutputFolder::OutputFolder(const std::string& folder) : folder(folder)
{
    boost::system::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            throw OutputProblem("cannot make output folder \"" + folder + "\": " + ec.message());
        made = true;
        registered = RegisteredTemporary(folder, RegisteredTemporary::Kind::folder);
    } else if (!fs::is_directory(folder, ec)) {
        throw OutputProblem("output folder \"" + folder + "\" is not a folder");
    }
    // Creating a real file tests what the later writes need, beyond what the permission bits tell.
    std::string probe = folder + "/.orvane-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // The destructor does not run when the constructor throws, so the new folder is removed
        // here.
        if (made)
            ::rmdir(folder.c_str());
        throw OutputProblem("cannot write in output folder \"" + folder + "\": " + std::strerror(error));
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

OutputFolder::~OutputFolder()
{
    if (made)
        ::rmdir(folder.c_str()); // only when empty
}

// From here on neither the destructor nor the registration removes the folder.
void OutputFolder::keep()
{
    made = false;
    registered.forget();
}

} // namespace base
