/*
 * Turns class trace rows into CSV text and back. classTraceRowText writes an absent optional as an
 * empty field, and readRow takes an empty field back as absent, so the two must change together
 * and with the header. readClassTrace passes the notes, checks the header, then splits each line
 * with csvFields for readRow and throws at the first line refused.
 */
#include "formats/class_trace.h"

#include <stdexcept>

#include "formats/csv_fields.h"
#include "formats/text_lines.h"
#include "formats/trace_notes.h"
#include "formats/trace_numbers.h"

namespace formats {

const char* const class_trace_header = "Keyframe,Tag,Class,Distance,Limit,Accepted";

namespace {

// The row must come freshly made: absent fields are left as they are, not reset. On false it may
// be partly filled.
bool readRow(const std::vector<std::string>& fields, ClassTraceRow& row)
{
    if (fields.size() != 6 || !readWholeNumber(fields[0], row.keyframe) || !readWholeNumber(fields[2], row.class_id) ||
        !readTraceNumber(fields[4], row.limit))
        return false;
    // An empty tag alone marks a founding row: "12,,3,,0.4," is keyframe 12 founding class 3 with
    // limit 0.4. A distance or verdict beside an empty tag is refused.
    const bool founding = fields[1].empty();
    if (founding)
        return fields[3].empty() && fields[5].empty();
    std::uint64_t tag = 0;
    if (!readWholeNumber(fields[1], tag) || (fields[5] != "0" && fields[5] != "1"))
        return false;
    row.tag = tag;
    row.accepted = fields[5] == "1";
    if (fields[3].empty())
        return true;
    double distance = 0.0;
    if (!readTraceNumber(fields[3], distance))
        return false;
    row.distance = distance;
    return true;
}

} // namespace

std::string classTraceRowText(const ClassTraceRow& row)
{
    return std::to_string(row.keyframe) + "," + (row.tag ? std::to_string(*row.tag) : "") + "," +
           std::to_string(row.class_id) + "," + (row.distance ? traceNumber(*row.distance) : "") + "," +
           traceNumber(row.limit) + "," + (row.accepted ? (*row.accepted ? "1" : "0") : "");
}

std::vector<ClassTraceRow> readClassTrace(const std::string& path)
{
    TextLines in(path);
    if (!in.opened())
        throw std::runtime_error("cannot open trace file \"" + path + "\"");
    std::string line;
    if (!nextAfterNotes(in, line) || line != class_trace_header)
        throw std::runtime_error("trace file \"" + path + "\" does not start with " + class_trace_header);
    std::vector<ClassTraceRow> rows;
    while (in.next(line)) {
        ClassTraceRow row;
        if (!readRow(csvFields(line), row))
            throw std::runtime_error("trace file \"" + path + "\", line " + std::to_string(in.number()) +
                                     ": expected a comparison or a founding row as the header names them");
        rows.push_back(row);
    }
    // A header without rows gives an empty list, not an error.
    return rows;
}

} // namespace formats
