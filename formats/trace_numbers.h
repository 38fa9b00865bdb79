#pragma once

#include <cstdint>
#include <string>

namespace formats {

// A number as the traces write it: the shortest text that reads back as the
// same double, such as "0.1" or "12.345678901234567"; "inf" and "-inf"
// stand for infinities and "nan" for any NaN.
std::string traceNumber(double value);

// What traceNumber writes, and whatever else strtod takes, as the whole text.
bool readTraceNumber(const std::string& text, double& value);

// Digits only, within 64 bits.
bool readWholeNumber(const std::string& text, std::uint64_t& value);

} // namespace formats
