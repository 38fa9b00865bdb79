#include "vision/window_module.h"

#include "base/program_module.h"

namespace vision {

const WindowCalls& windowCalls()
{
    using Entry = decltype(&orvaneWindowCalls);
    static const WindowCalls& calls = *reinterpret_cast<Entry>(base::programModuleEntry(
        ORVANE_WINDOW_MODULE, ORVANE_WINDOW_CALLS_SYMBOL, "the window module"))();
    return calls;
}

} // namespace vision
