/*
 * Reads text files whole or line by line, both ways dropping a leading byte-order mark and
 * refusing folders.
 */
#include "formats/text_lines.h"

#include <iterator>
#include <sys/stat.h>

namespace formats {

namespace {

const std::string byte_order_mark = "\xEF\xBB\xBF";

bool isFolder(const std::string& path)
{
    struct stat info {};
    // An ifstream can open a folder on Linux and fail only when read, so the path itself is asked;
    // stat follows symbolic links.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

boost::optional<std::string> readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || isFolder(path))
        return boost::none;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return boost::none;
    if (text.compare(0, byte_order_mark.size(), byte_order_mark) == 0)
        text.erase(0, byte_order_mark.size());
    return text;
}

TextLines::TextLines(const std::string& path) : in(path, std::ios::binary)
{
    is_open = in.is_open() && !isFolder(path);
}

bool TextLines::next(std::string& line)
{
    if (!is_open || !std::getline(in, line))
        return false;
    ++line_number;
    // The number was raised just above, so 1 means the file's first line; a line shorter than the
    // mark compares unequal and stays whole.
    if (line_number == 1 && line.compare(0, byte_order_mark.size(), byte_order_mark) == 0)
        line.erase(0, byte_order_mark.size());
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace formats
