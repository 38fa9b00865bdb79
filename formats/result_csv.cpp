/*
 * Turns a run's keyframes and their classes into CSV text and reads such a file back strictly.
 * Writing emits rows as they come, with no check of their order, while reading stops with an
 * exception at the first line that breaks the format, so a caller gets a complete list in strictly
 * rising order or nothing. The check against the input's length is separate, as the file itself
 * does not hold the number of frames.
 */
#include "formats/result_csv.h"

#include <stdexcept>
#include "base/counted.h"

#include "formats/text_lines.h"

namespace formats {

// Writer and reader share this text, and the reader compares the whole first line with it, so
// changing it makes existing files unreadable.
const std::string result_header = "Keyframe,Class";

namespace {

bool parseNumber(const std::string& text, std::uint64_t& value)
{
    // The digit check comes first because std::stoull would skip leading blanks, take a sign and
    // ignore trailing text: "-1" would wrap to a huge number and "12x" would give 12. A second
    // comma in a row fails here too.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    try {
        value = std::stoull(text);
    } catch (const std::out_of_range&) {
        return false;
    }
    return true;
}

} // namespace

std::string resultCsvText(const std::vector<KeyframeClass>& rows)
{
    std::string text = result_header + "\n";
    for (const auto& row : rows)
        text += std::to_string(row.keyframe) + "," + std::to_string(row.class_id) + "\n";
    return text;
}

std::vector<KeyframeClass> readKeyframeClasses(const std::string& path)
{
    TextLines in(path);
    if (!in.opened())
        throw std::runtime_error("cannot open result file \"" + path + "\"");
    std::string line;
    if (!in.next(line) || line != result_header)
        throw std::runtime_error("result file \"" + path + "\" does not start with " + result_header);
    std::vector<KeyframeClass> entries;
    while (in.next(line)) {
        const auto comma = line.find(',');
        KeyframeClass entry{};
        const std::string where = "result file \"" + path + "\", line " + std::to_string(in.number());
        // Keyframe 0 is refused because frames count from 1.
        if (comma == std::string::npos || !parseNumber(line.substr(0, comma), entry.keyframe) ||
            !parseNumber(line.substr(comma + 1), entry.class_id) || entry.keyframe == 0)
            throw std::runtime_error(where + ": expected <keyframe>,<class>");
        // A run finds keyframes front to back, each once: any other order
        // means the file was put together by other means, and the frames
        // between two keyframes would be no scene.
        if (!entries.empty() && entry.keyframe <= entries.back().keyframe)
            throw std::runtime_error(where + ": keyframe " + std::to_string(entry.keyframe) +
                                     " does not come after keyframe " +
                                     std::to_string(entries.back().keyframe));
        entries.push_back(entry);
    }
    if (in.failed())
        throw std::runtime_error("cannot read result file \"" + path + "\" past line " +
                                 std::to_string(in.number()));
    return entries;
}

void checkKeyframesWithin(const std::vector<KeyframeClass>& entries, std::size_t frames)
{
    // The last frame itself is allowed: with 270 frames, keyframe 270 passes and 271 throws.
    for (const auto& entry : entries)
        if (entry.keyframe > frames)
            throw std::runtime_error("keyframe " + std::to_string(entry.keyframe) +
                                     " lies past the end of the input (" +
                                     base::counted(frames, "frame", "frames") + ")");
}

} // namespace formats
