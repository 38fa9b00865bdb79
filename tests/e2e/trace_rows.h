#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

// A CSV file read plainly: the header's names and each row by those names.
struct CsvRows {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

// Throws std::runtime_error for a row with another number of fields than
// the header, or a file that does not open.
CsvRows readCsvRows(const std::string& path);

// The number a trace field holds: strtod's reading of the whole text, "inf"
// and "nan" among them. Throws std::runtime_error for anything else.
double csvNumber(const std::string& text);

} // namespace e2e
