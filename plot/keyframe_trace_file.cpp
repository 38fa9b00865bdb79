/*
 * Reads a keyframe trace into rows, refusing the whole file at the first thing that is wrong. The
 * header line must match exactly; then each line is split into fields, and small readers convert
 * them, reporting failure by returning false. Only readKeyframeTrace throws, as it knows the path
 * and the line number. Rows are returned in file order, with strictly rising frame numbers.
 */
#include "plot/keyframe_trace_file.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "formats/csv_fields.h"
#include "formats/text_lines.h"

namespace plot {

namespace {

const std::string header = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe";
// Has to agree with the names in the header and with the fields readRow picks by index.
const std::size_t field_count = 8;

bool readWhole(const std::string& text, std::uint64_t& value)
{
    // Digits only, because strtoull by itself would skip leading spaces and accept a sign, turning
    // "-1" into a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like one of this number.
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// The trace's own forms: what strtod reads, "inf" and "nan" among them,
// taking the whole text.
bool readNumber(const std::string& text, double& value)
{
    // strtod skips leading white space, so " 1.5" has to be refused here. Empty text would pass
    // the check of the end below, as nothing read is then the whole text.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool readOptional(const std::string& text, boost::optional<double>& value)
{
    // An empty field is a missing value, not an error; anything else has to be a number.
    if (text.empty()) {
        value = boost::none;
        return true;
    }
    double number = 0.0;
    if (!readNumber(text, number))
        return false;
    value = number;
    return true;
}

bool readRow(const std::string& line, TraceRow& row)
{
    const auto parts = formats::csvFields(line);
    if (parts.size() != field_count)
        return false;
    // Frames count from 1, and the band is either complete or absent: a row with low but no high
    // is refused. On failure the row may be partly filled, so the caller must not use it.
    if (!readWhole(parts[0], row.frame) || row.frame == 0 || !readNumber(parts[1], row.score) ||
        !readWhole(parts[2], row.window) || !readOptional(parts[3], row.mean) ||
        !readOptional(parts[4], row.deviation) || !readOptional(parts[5], row.low) ||
        !readOptional(parts[6], row.high) || row.low.has_value() != row.high.has_value() ||
        (parts[7] != "0" && parts[7] != "1"))
        return false;
    row.keyframe = parts[7] == "1";
    return true;
}

} // namespace

std::vector<TraceRow> readKeyframeTrace(const std::string& path)
{
    formats::TextLines in(path);
    if (!in.opened())
        throw std::runtime_error("cannot open trace file \"" + path + "\"");
    std::string line;
    if (!in.next(line))
        throw std::runtime_error("trace file \"" + path + "\" is empty");
    if (line != header)
        throw std::runtime_error("trace file \"" + path + "\" does not start with " + header);
    std::vector<TraceRow> rows;
    while (in.next(line)) {
        const int number = in.number();
        TraceRow row;
        if (!readRow(line, row))
            throw std::runtime_error("trace file \"" + path + "\", line " + std::to_string(number) +
                                     ": expected " + std::to_string(field_count) +
                                     " fields as the header names them");
        // Gaps are accepted but repeats are not: after frame 5, frame 9 passes while 5 or 4 is
        // refused.
        if (!rows.empty() && row.frame <= rows.back().frame)
            throw std::runtime_error("trace file \"" + path + "\", line " + std::to_string(number) +
                                     ": frame " + std::to_string(row.frame) +
                                     " does not follow frame " + std::to_string(rows.back().frame));
        rows.push_back(row);
    }
    // Reached by a file that holds the header alone.
    if (rows.empty())
        throw std::runtime_error("trace file \"" + path + "\" holds no frames");
    return rows;
}

} // namespace plot
