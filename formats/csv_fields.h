#pragma once

#include <string>
#include <vector>

namespace formats {

// The comma-separated fields of one line of the project's CSV files, which
// never quote: "a,,b" gives "a", "" and "b", and an empty line one empty field.
inline std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

} // namespace formats
