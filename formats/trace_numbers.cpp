/*
 * Turns doubles into text and back, and reads whole numbers, refusing text that is only partly a
 * number.
 */
#include "formats/trace_numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace formats {

std::string traceNumber(double value)
{
    if (std::isnan(value))
        return "nan";
    // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24
    // characters, so 32 are enough.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool readTraceNumber(const std::string& text, double& value)
{
    // strtod would skip a leading space and accept the rest.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool readWholeNumber(const std::string& text, std::uint64_t& value)
{
    // Refuses a sign as well: strtoull would take "-1" and wrap it round.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success; 18446744073709551616 is
    // refused this way.
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

} // namespace formats
