/*
 * Writes batch rows as CSV and reads them back, refusing the whole file at the first bad row. The
 * reader takes a line, then hands it to a character scanner that pulls in further lines from the
 * same source while a quoted field is open. Both directions rely on the same eight columns in the
 * same order.
 */
#include "formats/batch_summary.h"

#include <stdexcept>

#include "formats/text_lines.h"

namespace formats {

const char* const batch_summary_header = "Input,Status,Exit Code,Frames,Keyframes,Classes,Seconds,Folder";

namespace {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The fields of one record, which may run over several lines where a
// quoted field holds a line break. False when a quote is out of place or
// the file ends inside one.
bool readRecord(TextLines& in, std::string line, std::vector<std::string>& fields)
{
    // Starts with one empty field, so an empty line yields one field, not none, and fails the
    // caller's count of eight.
    fields.assign(1, "");
    bool quoted = false;
    for (std::size_t k = 0;; ++k) {
        if (k == line.size()) {
            if (!quoted)
                return true;
            if (!in.next(line))
                return false;
            fields.back() += '\n';
            // The loop's ++k wraps this to 0, so the new line is scanned from its first character.
            k = static_cast<std::size_t>(-1);
            continue;
        }
        const char c = line[k];
        // Must be tested before the closing quote: in "a""b" the middle pair adds one quote and
        // the field reads a"b.
        if (quoted && c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
            fields.back() += '"';
            ++k;
        } else if (c == '"' && (quoted || fields.back().empty())) {
            // A quote opens a field only while it is still empty; a closing one must be followed
            // by a comma or the line's end.
            quoted = !quoted;
            if (!quoted && k + 1 < line.size() && line[k + 1] != ',')
                return false;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c == '"') {
            return false;
        } else {
            fields.back() += c;
        }
    }
}

} // namespace

std::string summaryCsv(const std::vector<SummaryRow>& rows)
{
    std::string text = std::string(batch_summary_header) + "\n";
    // Only input and folder are quoted; the other columns go out as they are and must hold no
    // comma, quote or line break.
    for (const auto& row : rows)
        text += csvField(row.input) + "," + row.status + "," + row.exit_code + "," + row.frames + "," +
                row.keyframes + "," + row.classes + "," + row.seconds + "," + csvField(row.folder) + "\n";
    return text;
}

std::vector<SummaryRow> readSummaryCsv(const std::string& path)
{
    TextLines in(path);
    if (!in.opened())
        throw std::runtime_error("cannot open summary \"" + path + "\"");
    std::string line;
    if (!in.next(line) || line != batch_summary_header)
        throw std::runtime_error("summary \"" + path + "\" does not start with " + batch_summary_header);
    std::vector<SummaryRow> rows;
    std::vector<std::string> fields;
    while (in.next(line)) {
        // Taken before readRecord, which may advance over several lines, so the error names the
        // line where the row began.
        const int number = in.number();
        if (!readRecord(in, line, fields) || fields.size() != 8)
            throw std::runtime_error("summary \"" + path + "\", line " + std::to_string(number) +
                                     ": expected the 8 fields the header names");
        rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
    }
    return rows;
}

} // namespace formats
