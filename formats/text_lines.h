#pragma once

#include <fstream>
#include <string>

#include <boost/optional.hpp>

namespace formats {

// Reads a text file line by line the way every reader of the programs'
// CSV and list files does: a UTF-8 byte-order mark before the first line
// and the carriage return of a Windows line end are dropped, as
// spreadsheet programs and editors elsewhere save them. The lines are
// otherwise given as they stand.
// The whole text of a file, a UTF-8 byte-order mark before it dropped; none
// when the file cannot be read. For the JSON files, whose reader takes any
// line end.
boost::optional<std::string> readTextFile(const std::string& path);

class TextLines {
public:
    explicit TextLines(const std::string& path);

    // Whether the file opened as a file that can be read (a folder cannot).
    bool opened() const { return is_open; }

    // The next line, without its line end; false at the end of the file.
    bool next(std::string& line);

    // The number of the line `next` gave last, from 1.
    int number() const { return line_number; }

    // Whether reading stopped on an error rather than at the end.
    bool failed() const { return in.bad(); }

private:
    std::ifstream in;
    bool is_open = false;
    int line_number = 0;
};

} // namespace formats
