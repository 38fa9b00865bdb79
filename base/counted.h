#pragma once

// A count with its noun as the count needs it: "1 frame", "2 frames". In
// the base, as every layer and every program says counts.

#include <cstddef>
#include <string>

namespace base {

inline std::string counted(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The same for a count kept as text, as a run record keeps it.
inline std::string counted(const std::string& count, const std::string& one, const std::string& many)
{
    return count + " " + (count == "1" ? one : many);
}

} // namespace base
