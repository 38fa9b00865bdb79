/*
 * Reads a CSV file into one map per row, leaving fields as text until a caller asks for a number.
 */
#include "trace_rows.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "formats/csv_fields.h"

namespace e2e {

CsvRows readCsvRows(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    CsvRows csv;
    std::string line;
    if (std::getline(in, line))
        csv.header = formats::csvFields(line);
    while (std::getline(in, line)) {
        const auto fields = formats::csvFields(line);
        // Keeps csv.header[k] below within range.
        if (fields.size() != csv.header.size())
            throw std::runtime_error(path + ": row \"" + line + "\" does not fit the header");
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < fields.size(); ++k)
            row[csv.header[k]] = fields[k];
        csv.rows.push_back(row);
    }
    return csv;
}

double csvNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // For "1.5x" strtod stops at the x, short of the text's end, so it throws; empty text needs
    // its own test, since there end already equals the text's end.
    if (text.empty() || end != text.c_str() + text.size())
        throw std::runtime_error("\"" + text + "\" is no number");
    return value;
}

} // namespace e2e
