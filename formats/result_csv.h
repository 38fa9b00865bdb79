#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

// One row of a result file: a keyframe's number (1 = the first frame) and
// its class.
struct KeyframeClass {
    std::uint64_t keyframe;
    std::uint64_t class_id;
};

// The first line of every result file.
extern const std::string result_header;

// The file's text: the header, then one "<keyframe>,<class>" line per row
// in the given order.
std::string resultCsvText(const std::vector<KeyframeClass>& rows);

// Reads a "Keyframe,Class" file, whose keyframes come in rising order as a
// run writes them. Throws std::runtime_error naming the file, and the line
// for malformed or out-of-order content. Windows line ends and a UTF-8
// byte-order mark, as spreadsheet programs save the file, are taken.
std::vector<KeyframeClass> readKeyframeClasses(const std::string& path);

// Throws std::runtime_error naming the first keyframe that lies past the
// last of `frames` frames. The keyframes must be in rising order.
void checkKeyframesWithin(const std::vector<KeyframeClass>& entries, std::size_t frames);

} // namespace formats
