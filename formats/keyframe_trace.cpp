/*
 * Writes keyframe trace rows as CSV text and reads a whole trace back, throwing at the first
 * fault. readKeyframeTrace checks what spans lines, namely the header, the rising frames and that
 * there is a row at all, while readRow checks a single line. Optional numbers go through
 * optionalText on the way out and readOptional on the way in, both using an empty field for none.
 */
#include "formats/keyframe_trace.h"

#include <stdexcept>

#include "formats/csv_fields.h"
#include "formats/text_lines.h"
#include "formats/trace_notes.h"
#include "formats/trace_numbers.h"

namespace formats {

namespace {

// Shared by the check in readRow and the error message; it must match the names in
// keyframe_trace_header.
const std::size_t field_count = 8;

// False means malformed text only, and then the value is left as it was; an empty field is a
// success that clears it.
bool readOptional(const std::string& text, boost::optional<double>& value)
{
    if (text.empty()) {
        value = boost::none;
        return true;
    }
    double number = 0.0;
    if (!readTraceNumber(text, number))
        return false;
    value = number;
    return true;
}

std::string optionalText(const boost::optional<double>& value)
{
    return value ? traceNumber(*value) : "";
}

bool readRow(const std::string& line, KeyframeTraceRow& row)
{
    const auto parts = csvFields(line);
    if (parts.size() != field_count)
        return false;
    // Frames count from 1, so 0 is refused. The band needs both ends or neither, but mean and
    // deviation are not tied to each other: "5,0.8,0,,,,,1" reads as frame 5, a keyframe with no
    // statistics.
    if (!readWholeNumber(parts[0], row.frame) || row.frame == 0 || !readTraceNumber(parts[1], row.score) ||
        !readWholeNumber(parts[2], row.window) || !readOptional(parts[3], row.mean) ||
        !readOptional(parts[4], row.deviation) || !readOptional(parts[5], row.low) ||
        !readOptional(parts[6], row.high) || row.low.has_value() != row.high.has_value() ||
        (parts[7] != "0" && parts[7] != "1"))
        return false;
    row.keyframe = parts[7] == "1";
    return true;
}

} // namespace

const char* const keyframe_trace_header = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe";

std::string keyframeTraceRowText(const KeyframeTraceRow& row)
{
    return std::to_string(row.frame) + "," + traceNumber(row.score) + "," + std::to_string(row.window) + "," +
           optionalText(row.mean) + "," + optionalText(row.deviation) + "," + optionalText(row.low) + "," +
           optionalText(row.high) + (row.keyframe ? ",1" : ",0");
}

std::vector<KeyframeTraceRow> readKeyframeTrace(const std::string& path)
{
    const std::string header = keyframe_trace_header;
    TextLines in(path);
    if (!in.opened())
        throw std::runtime_error("cannot open trace file \"" + path + "\"");
    std::string line;
    if (!nextAfterNotes(in, line))
        throw std::runtime_error("trace file \"" + path + "\" is empty");
    if (line != header)
        throw std::runtime_error("trace file \"" + path + "\" does not start with " + header);
    std::vector<KeyframeTraceRow> rows;
    while (in.next(line)) {
        const int number = in.number();
        KeyframeTraceRow row;
        if (!readRow(line, row))
            throw std::runtime_error("trace file \"" + path + "\", line " + std::to_string(number) +
                                     ": expected " + std::to_string(field_count) +
                                     " fields as the header names them");
        // Frames must rise strictly, though gaps pass: 7 may follow 3, but a second 7 throws.
        if (!rows.empty() && row.frame <= rows.back().frame)
            throw std::runtime_error("trace file \"" + path + "\", line " + std::to_string(number) +
                                     ": frame " + std::to_string(row.frame) +
                                     " does not follow frame " + std::to_string(rows.back().frame));
        rows.push_back(row);
    }
    if (rows.empty())
        throw std::runtime_error("trace file \"" + path + "\" holds no frames");
    return rows;
}

} // namespace formats
