#include "formats/cut_lists.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace formats {

namespace {

void checkTimed(const std::vector<SceneListRow>& rows, const char* format)
{
    for (const auto& row : rows)
        if (!row.start || !row.end)
            throw std::invalid_argument(std::string("the ") + format + " list needs the scenes' times, and scene " +
                                        std::to_string(row.scene) + " has none");
}

void checkRate(const CutSource& source, const char* format)
{
    if (!(source.frame_rate > 0) || !std::isfinite(source.frame_rate))
        throw std::invalid_argument(std::string("the ") + format + " list needs the video's frame rate");
}

// The labels a drop-frame timecode skips each minute: 2 at 29.97, 4 at 59.94.
int droppedLabels(double rate)
{
    return isDropFrameRate(rate) ? timecodeRate(rate) / 15 : 0;
}

// Seconds to the microsecond below, 0 at least; the nanosecond allowed for is
// the rounding of the seconds themselves.
long long microsecondsBelow(double seconds)
{
    return std::max(0LL, static_cast<long long>(std::floor(seconds * 1e6 + 1e-3)));
}

std::string secondsText(long long microseconds)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld", microseconds / 1000000, microseconds % 1000000);
    return text;
}

// How far past a scene's end the concat demuxer reads its file: it leaves
// the file at the first packet stored with a later time, and the frames
// stored after that packet but shown before it (B-frames, or the pictures
// an AVI file packs two to a packet) would be lost.
constexpr long long read_past_end_us = 1000000;

// Microseconds at or after the time, so that a player sent to a chapter
// shows the scene's first frame, not the last of the one before; the
// nanosecond allowed for is the rounding of the seconds themselves.
long long microsecondsAbove(double seconds)
{
    return std::max(0LL, static_cast<long long>(std::ceil(seconds * 1e6 - 1e-3)));
}

// A line of the EDL holds no line break or other control character.
std::string oneLine(const std::string& text)
{
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

std::string classText(const SceneListRow& row, const std::string& none)
{
    return row.class_id ? std::to_string(*row.class_id) : none;
}

} // namespace

bool isDropFrameRate(double rate)
{
    return std::fabs(rate - 30000.0 / 1001.0) < 0.01 || std::fabs(rate - 60000.0 / 1001.0) < 0.01;
}

int timecodeRate(double rate)
{
    return std::isfinite(rate) ? std::max(1, static_cast<int>(std::lround(rate))) : 1;
}

std::string smpteTimecode(std::uint64_t frame, double rate)
{
    const std::uint64_t base = static_cast<std::uint64_t>(timecodeRate(rate));
    const std::uint64_t dropped = static_cast<std::uint64_t>(droppedLabels(rate));
    std::uint64_t label = frame;
    if (dropped > 0) {
        // Every ten minutes hold ten minutes of labels less nine minutes'
        // skipped ones; within them, the first minute skips none.
        const std::uint64_t per_minute = base * 60 - dropped;
        const std::uint64_t per_ten_minutes = base * 600 - dropped * 9;
        const std::uint64_t within = frame % per_ten_minutes;
        label += dropped * 9 * (frame / per_ten_minutes);
        if (within >= dropped)
            label += dropped * ((within - dropped) / per_minute);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%02llu",
                  static_cast<unsigned long long>(label / (base * 3600)),
                  static_cast<unsigned long long>(label / (base * 60) % 60),
                  static_cast<unsigned long long>(label / base % 60), dropped > 0 ? ';' : ':',
                  static_cast<unsigned long long>(label % base));
    return text;
}

std::optional<std::uint64_t> timecodeFrame(const std::string& label, double rate)
{
    // HH:MM:SS, then the separator and FF: two digits each.
    if (label.size() != 11 || label[2] != ':' || label[5] != ':' ||
        std::string(":;.,").find(label[8]) == std::string::npos)
        return std::nullopt;
    unsigned fields[4];
    for (int k = 0; k < 4; ++k) {
        const char high = label[3 * k], low = label[3 * k + 1];
        if (!std::isdigit(static_cast<unsigned char>(high)) || !std::isdigit(static_cast<unsigned char>(low)))
            return std::nullopt;
        fields[k] = static_cast<unsigned>((high - '0') * 10 + (low - '0'));
    }
    const unsigned hours = fields[0], minutes = fields[1], seconds = fields[2], frames = fields[3];
    const unsigned base = static_cast<unsigned>(timecodeRate(rate));
    const unsigned dropped = static_cast<unsigned>(droppedLabels(rate));
    const bool skipped = seconds == 0 && frames < dropped && minutes % 10 != 0;
    if (minutes > 59 || seconds > 59 || frames >= base || skipped)
        return std::nullopt;
    const std::uint64_t total_minutes = hours * 60 + minutes;
    return (total_minutes * 60 + seconds) * base + frames - dropped * (total_minutes - total_minutes / 10);
}

std::uint64_t framesInHours(unsigned hours, double rate)
{
    // An hour skips labels in 54 of its 60 minutes.
    const std::uint64_t base = static_cast<std::uint64_t>(timecodeRate(rate));
    const std::uint64_t dropped = static_cast<std::uint64_t>(droppedLabels(rate));
    return hours * (base * 3600 - dropped * 54);
}

std::string editDecisionList(const std::vector<SceneListRow>& rows, const CutSource& source)
{
    checkRate(source, "EDL");
    const double rate = source.frame_rate;
    std::string text = "TITLE: " + oneLine(source.title) + "\n";
    text += isDropFrameRate(rate) ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
    std::uint64_t record = framesInHours(1, rate);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& row = rows[k];
        const std::uint64_t in = source.first_timecode + row.first - 1, out = source.first_timecode + row.last;
        char event[200];
        std::snprintf(event, sizeof event, "\n%03zu  %-8s %-5s %-8s %s %s %s %s\n", k + 1, "AX", "V", "C",
                      smpteTimecode(in, rate).c_str(), smpteTimecode(out, rate).c_str(),
                      smpteTimecode(record, rate).c_str(), smpteTimecode(record + (out - in), rate).c_str());
        record += out - in;
        text += event;
        text += "* FROM CLIP NAME: " + oneLine(source.clip_name) + "\n";
        // Where the file is, for the tools that link a clip by its path.
        text += "* SOURCE FILE: " + oneLine(source.path) + "\n";
        text += "* SCENE: " + std::to_string(row.scene) + "\n";
        text += "* CLASS: " + classText(row, "NONE") + "\n";
    }
    return text;
}

std::string concatQuoted(const std::string& path)
{
    // The script is read line by line; nothing in it stands for a line break.
    if (path.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("the FFmpeg concat list cannot name \"" + path +
                                    "\": the path holds a line break");
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string concatList(const std::vector<SceneListRow>& rows, const CutSource& source)
{
    checkTimed(rows, "FFmpeg concat");
    checkRate(source, "FFmpeg concat");
    const std::string file = "file " + concatQuoted(source.path) + "\n";
    std::string text = "ffconcat version 1.0\n";
    std::string splits;
    // A quarter frame before each scene's first frame: FFmpeg moves the
    // frames' times to their stream's clock ticks (a millisecond in
    // Matroska) and back, which must not carry a frame across a point.
    const double lead = 0.25 / source.frame_rate;
    for (std::size_t k = 1; k < rows.size(); ++k)
        splits += (k == 1 ? "" : ",") + secondsText(microsecondsBelow(*rows[k].start - lead));
    text += "# segment_times " + splits + "\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& row = rows[k];
        text += "\n# scene " + std::to_string(row.scene) + ", class " + classText(row, "none") + ", frames " +
                std::to_string(row.first) + "-" + std::to_string(row.last) + "\n";
        text += file;
        // The points are in the file's own clock, where the video stream
        // may start after 0. The first scene begins with the stream, even
        // when its first frame comes later; the last runs to the file's end.
        const double start = row.first == 1 ? 0.0 : *row.start;
        const long long in = microsecondsBelow(source.stream_start + start - lead);
        text += "inpoint " + secondsText(in) + "\n";
        if (k + 1 < rows.size()) {
            // The duration, not the out point, is where the frames of the
            // scene end for concatdec_select, and where the next begins.
            const long long out = microsecondsBelow(source.stream_start + *row.end - lead);
            text += "outpoint " + secondsText(out + read_past_end_us) + "\n";
            text += "duration " + secondsText(out - in) + "\n";
        }
    }
    return text;
}

std::string metadataEscaped(const std::string& value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string chapterList(const std::vector<SceneListRow>& rows)
{
    checkTimed(rows, "chapters");
    std::string text = ";FFMETADATA1\n";
    for (const auto& row : rows) {
        text += "\n[CHAPTER]\nTIMEBASE=1/1000000\n";
        // The first chapter begins with the video, as players expect, even
        // when its first frame comes later.
        text += "START=" + std::to_string(row.first == 1 ? 0 : microsecondsAbove(*row.start)) + "\n";
        text += "END=" + std::to_string(microsecondsAbove(*row.end)) + "\n";
        text += "title=" + metadataEscaped(row.class_id ? "Class " + std::to_string(*row.class_id) : "No class") +
                "\n";
    }
    return text;
}

} // namespace formats
