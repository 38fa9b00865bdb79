/*
 * Lists a folder's regular files in an order where digit runs count as numbers. listFrameFiles
 * gathers the bare names, sorts them with naturalLess and only then puts the folder in front.
 * naturalLess walks both names together and hands each pair of digit runs to compareNumbers, which
 * moves both positions past them.
 */
#include "io/frame_folder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace io {

namespace {

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Compares the digit runs starting at a[i] and b[j]; advances both past them.
int compareNumbers(const std::string& a, std::size_t& i, const std::string& b, std::size_t& j)
{
    auto skipZeros = [](const std::string& s, std::size_t& k) {
        while (k < s.size() && s[k] == '0')
            ++k;
    };
    // Without leading zeros the longer run is the larger number: "007" against "10" becomes
    // lengths 1 and 2, so 7 comes first.
    skipZeros(a, i);
    skipZeros(b, j);
    const std::size_t start_a = i, start_b = j;
    while (i < a.size() && isDigit(a[i]))
        ++i;
    while (j < b.size() && isDigit(b[j]))
        ++j;
    const std::size_t length_a = i - start_a, length_b = j - start_b;
    if (length_a != length_b)
        return length_a < length_b ? -1 : 1;
    // Digits of equal length sort by value in byte order, so no run is converted and none can
    // overflow, however long.
    return a.compare(start_a, length_a, b, start_b, length_b);
}

} // namespace

bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareNumbers(a, i, b, j);
            if (order != 0)
                return order < 0;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One name ran out first, and the shorter one comes first.
    if (i < a.size() || j < b.size())
        return j < b.size() && i == a.size();
    // Names such as "f01" and "f1" are equal up to here; byte order still tells them apart, so
    // that the sorted order does not depend on the listing's.
    return a < b;
}

std::vector<std::string> listFrameFiles(const std::string& folder)
{
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw std::runtime_error("input \"" + folder + "\" is not a folder");

    std::vector<std::string> names;
    fs::directory_iterator entry(folder, ec);
    if (ec)
        throw std::runtime_error("cannot list input folder \"" + folder + "\": " + ec.message());
    for (; entry != fs::directory_iterator(); entry.increment(ec)) {
        if (ec)
            throw std::runtime_error("cannot list input folder \"" + folder + "\": " + ec.message());
        // Kept apart from `ec`, so that an entry whose status cannot be read, such as a dangling
        // link, is passed over without ending the listing.
        boost::system::error_code status_ec;
        if (fs::is_regular_file(entry->path(), status_ec))
            names.push_back(entry->path().filename().string());
    }
    // An increment that fails can leave the end iterator, which ends the loop before the check
    // inside it runs.
    if (ec)
        throw std::runtime_error("cannot list input folder \"" + folder + "\": " + ec.message());

    std::sort(names.begin(), names.end(), naturalLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const auto& name : names)
        paths.push_back((fs::path(folder) / name).string());
    return paths;
}

} // namespace io
