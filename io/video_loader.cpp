#include "io/video_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>

#include "io/video/video_module.h"
#include "pipeline/messages.h"

namespace io {

namespace {

using OpenVideo = decltype(&orvaneOpenVideo);

// The module's file: beside the program's own file, wherever that was
// started from.
std::string modulePath()
{
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    std::string folder = length > 0 ? std::string(program, static_cast<std::size_t>(length)) : "";
    folder = folder.substr(0, folder.rfind('/') + 1);
    return folder + ORVANE_VIDEO_MODULE;
}

// Loaded once and kept for the process's life: the sources it makes run
// its code until their end.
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

std::unique_ptr<FrameSource> openVideo(const std::string& path)
{
    std::string problem;
    std::unique_ptr<FrameSource> source(loadModule()(path, &pipeline::printMessage, problem));
    if (!source)
        throw std::runtime_error(problem);
    return source;
}

} // namespace io
