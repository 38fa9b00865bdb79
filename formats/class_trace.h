#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace formats {

// "Keyframe,Tag,Class,Distance,Limit,Accepted"
extern const char* const class_trace_header;

// One row of the trace a classifying stage writes under "trace_file".
// A comparison of a keyframe with a tag of the list gives the tag's
// keyframe, its class, the distance (none when there was nothing to
// measure, as for a picture without features), the largest distance that
// joins, and whether it joined. A founding row has no tag, distance nor
// verdict: the keyframe founded `class_id`, which later keyframes meet with
// the limit given.
struct ClassTraceRow {
    std::uint64_t keyframe = 0;
    boost::optional<std::uint64_t> tag;
    std::uint64_t class_id = 0;
    boost::optional<double> distance;
    double limit = 0.0;
    boost::optional<bool> accepted; // none for a founding row, as is `tag`
};

// The row's text under the header, without its line end, numbers in full
// precision (traceNumber).
std::string classTraceRowText(const ClassTraceRow& row);

// Reads a class trace, after any note lines (formats/trace_notes.h). Throws std::runtime_error naming the file, and the
// line for a malformed row. Windows line ends and a UTF-8 byte-order mark
// are taken.
std::vector<ClassTraceRow> readClassTrace(const std::string& path);

} // namespace formats
