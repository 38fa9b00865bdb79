/*
 * Finds a shared object from the place of the running executable, loads it with dlopen and returns
 * the address of one symbol in it. A module that is not found, does not load or lacks the symbol
 * ends in a std::runtime_error.
 */
#include "base/program_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include <boost/filesystem.hpp>

namespace base {

namespace {

// The folder of the program's own file, wherever it was started from.
boost::filesystem::path programFolder()
{
    char program[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the length it returns.
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return {};
    return boost::filesystem::path(std::string(program, static_cast<std::size_t>(length))).parent_path();
}

std::string modulePath(const std::string& file, const std::string& what)
{
    const auto folder = programFolder();
    const std::vector<std::string> candidates{
        (folder / ORVANE_MODULE_FOLDER / file).lexically_normal().string(), (folder / file).string()};
    // With an error code exists does not throw: a candidate that cannot be examined counts as
    // absent.
    boost::system::error_code ec;
    for (const auto& candidate : candidates)
        if (boost::filesystem::exists(candidate, ec))
            return candidate;
    throw std::runtime_error(what + " is found neither at \"" + candidates[0] + "\" nor at \"" +
                             candidates[1] + "\"");
}

} // namespace

void* programModuleEntry(const std::string& file, const char* symbol, const std::string& what)
{
    const std::string path = modulePath(file, what);
    // A module already loaded is not loaded again: dlopen counts the
    // references, and none is ever closed.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror hands out its text once and then clears it, so it is read right after the call that
    // failed.
    const char* problem = module ? nullptr : ::dlerror();
    void* entry = module ? ::dlsym(module, symbol) : nullptr;
    if (module && !entry)
        problem = ::dlerror();
    if (!entry)
        throw std::runtime_error(what + " \"" + path + "\" cannot be loaded: " +
                                 (problem ? problem : "no entry point"));
    return entry;
}

} // namespace base
