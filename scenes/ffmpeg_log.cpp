#include "scenes/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace scenes {

void quietFfmpegLog()
{
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace scenes
