#include "io/video_loader.h"

#include <stdexcept>

#include "base/messages.h"
#include "base/program_module.h"
#include "io/video/video_module.h"

namespace io {

namespace {

using OpenVideo = decltype(&orvaneOpenVideo);

// Loaded once and kept for the process's life: the sources it makes run
// its code until their end. A module that is not found is looked for again
// on the next call.
OpenVideo loadModule()
{
    static const OpenVideo open = reinterpret_cast<OpenVideo>(
        base::programModuleEntry(ORVANE_VIDEO_MODULE, ORVANE_OPEN_VIDEO_SYMBOL, "the video reader"));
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
