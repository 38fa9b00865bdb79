/*
 * Turns the text of single command line options into checked values, and builds the paths and
 * padded numbers used in file names. The typed readers all fetch their text through optionText: an
 * absent option gives nothing or the fallback, while a wrong value throws CommandLineProblem with
 * the option's name and the text given.
 */
#include "scenes/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <boost/filesystem.hpp>

namespace scenes {

std::optional<std::string> optionText(const app::CommandLineWords& words, const std::string& name)
{
    if (!words.options.count(name))
        return std::nullopt;
    return words.options[name].as<std::string>();
}

std::optional<long> wholeOption(const app::CommandLineWords& words, const std::string& name, long low,
                                long high)
{
    const auto text = optionText(words, name);
    if (!text)
        return std::nullopt;
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // Digits alone are let through, so signs, spaces and "12abc" are refused here. Nine digits fit
    // even a 32-bit long, so std::stol below cannot overflow; "007" reads as 7.
    if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos || text->size() > 9)
        throw app::CommandLineProblem("option --" + name + " takes a whole number from " + range +
                                      ", not \"" + *text + "\"");
    const long value = std::stol(*text);
    if (value < low || value > high)
        throw app::CommandLineProblem("option --" + name + " takes a whole number from " + range +
                                      ", not " + *text);
    return value;
}

std::optional<double> positiveOption(const app::CommandLineWords& words, const std::string& name)
{
    const auto text = optionText(words, name);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would reject a
    // good number.
    errno = 0;
    const double value = std::strtod(text->c_str(), &end);
    // The end pointer catches "25fps", isfinite catches "inf" and "nan", and the letter search
    // catches hexadecimal such as "0x10", which strtod would read as 16.
    if (text->empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 ||
        text->find_first_of("xXpP") != std::string::npos)
        throw app::CommandLineProblem("option --" + name + " takes a number above 0, not \"" + *text + "\"");
    return value;
}

std::string choiceOption(const app::CommandLineWords& words, const std::string& name,
                         const std::vector<std::string>& choices, const std::string& fallback,
                         const std::map<std::string, std::string>& aliases)
{
    const auto text = optionText(words, name);
    if (!text)
        return fallback;
    // An alias is returned without being looked up in `choices`, so callers must map it to one of
    // them.
    if (const auto alias = aliases.find(*text); alias != aliases.end())
        return alias->second;
    std::string list;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (*text == choices[k])
            return *text;
        // Three choices a, b and c read "a, b or c". The list is complete only when nothing
        // matched, which is when the message needs it.
        list += (k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ") + choices[k];
    }
    throw app::CommandLineProblem("option --" + name + " takes " + list + ", not \"" + *text + "\"");
}

std::string outputPath(const std::string& folder, const std::string& name)
{
    return (boost::filesystem::path(folder) / name).string();
}

std::string paddedNumber(std::size_t number, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*zu", width, number);
    return text;
}

} // namespace scenes
