#include "io/video_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include <boost/filesystem.hpp>

#include "base/messages.h"
#include "io/video/video_module.h"

namespace io {

namespace {

using OpenVideo = decltype(&orvaneOpenVideo);

// The folder of the program's own file, wherever it was started from.
boost::filesystem::path programFolder()
{
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return {};
    return boost::filesystem::path(std::string(program, static_cast<std::size_t>(length))).parent_path();
}

// Where the module may be, in this order: the private folder an installed
// program has it in (<prefix>/lib/<triplet>/orvane beside <prefix>/bin, see
// cmake/install.cmake), then beside the program, as in the build.
std::vector<std::string> moduleCandidates()
{
    const auto folder = programFolder();
    return {(folder / ORVANE_VIDEO_MODULE_FOLDER / ORVANE_VIDEO_MODULE).lexically_normal().string(),
            (folder / ORVANE_VIDEO_MODULE).string()};
}

std::string modulePath()
{
    const auto candidates = moduleCandidates();
    boost::system::error_code ec;
    for (const auto& candidate : candidates)
        if (boost::filesystem::exists(candidate, ec))
            return candidate;
    throw std::runtime_error("the video reader is found neither at \"" + candidates[0] + "\" nor at \"" +
                             candidates[1] + "\"");
}

// Loaded once and kept for the process's life: the sources it makes run
// its code until their end. A module that is not found is looked for again
// on the next call.
OpenVideo loadModule()
{
    static const OpenVideo open = [] {
        const std::string path = modulePath();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* problem = module ? nullptr : ::dlerror();
        auto entry = module ? reinterpret_cast<OpenVideo>(::dlsym(module, ORVANE_OPEN_VIDEO_SYMBOL)) : nullptr;
        if (module && !entry)
            problem = ::dlerror();
        if (!entry)
            throw std::runtime_error("the video reader \"" + path + "\" cannot be loaded: " +
                                     (problem ? problem : "no entry point"));
        return entry;
    }();
    return open;
}

} // namespace

std::unique_ptr<FrameSource> openVideo(const std::string& path, const base::FrameRange& range)
{
    std::string problem;
    // As many of FFmpeg's threads as a folder has readers: each frame thread
    // holds one frame back before the first comes out, so a few keep the
    // start short, and a run given its share of the CPUs takes one.
    const int decoder_threads = static_cast<int>(readAheadReaders());
    std::unique_ptr<FrameSource> source(
        loadModule()(path, decoder_threads, range, &base::printMessage, problem));
    if (!source)
        throw std::runtime_error(problem);
    return source;
}

} // namespace io
