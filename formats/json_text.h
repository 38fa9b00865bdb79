#pragma once

#include <string>

namespace formats {

// `text` as a JSON string, quoted, with quotes, backslashes and control
// characters escaped; other bytes (UTF-8 included) pass as they are.
std::string jsonString(const std::string& text);

} // namespace formats
