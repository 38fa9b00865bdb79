/*
 * Writes settings as "#" lines and skips such lines on reading, through TextLines, whose line
 * numbers therefore count the notes too.
 */
#include "formats/trace_notes.h"

namespace formats {

std::string traceNoteLines(const std::vector<std::string>& settings_overrides)
{
    std::string lines;
    for (const auto& setting : settings_overrides)
        lines += "# --set " + setting + "\n";
    return lines;
}

bool nextAfterNotes(TextLines& in, std::string& line)
{
    // An empty line is no note: it ends the skipping and is returned.
    while (in.next(line))
        if (line.empty() || line[0] != '#')
            return true;
    return false;
}

} // namespace formats
