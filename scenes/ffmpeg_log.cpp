/*
 * Silences the FFmpeg libraries' own logging and turns their error codes into text for messages.
 */
#include "scenes/ffmpeg_log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace scenes {

void quietFfmpegLog()
{
    av_log_set_level(AV_LOG_QUIET);
}

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace scenes
