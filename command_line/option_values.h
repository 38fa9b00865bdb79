#pragma once

// The typed values of the programs' options, checked alike and refused in
// one wording: `--count must be a whole number from 1 to 999, not "x"`. A
// value that does not fit is a rejected command line (CommandLineProblem).
// Kept in a header, as command_line/program_usage.h is, for the programs
// that link no more than the base.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command_line/program_usage.h"

namespace command_line {

namespace option_detail {

inline CommandLineProblem refused(const std::string& name, const std::string& wanted, const std::string& text)
{
    return CommandLineProblem("--" + name + " must be " + wanted + ", not \"" + text + "\"");
}

// Digits only, no sign or space, and few enough that the number fits.
inline std::optional<long> wholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

} // namespace option_detail

// The value given for option `name`, or nothing.
inline std::optional<std::string> optionText(const CommandLineWords& words, const std::string& name)
{
    if (!words.options.count(name))
        return std::nullopt;
    return words.options[name].as<std::string>();
}

// The values given for a repeatable option, in their order; none when it
// was not given.
inline std::vector<std::string> repeatedOptionTexts(const CommandLineWords& words, const std::string& name)
{
    if (!words.options.count(name))
        return {};
    return words.options[name].as<std::vector<std::string>>();
}

// A whole number from `low` to `high`.
inline std::optional<long> wholeOption(const CommandLineWords& words, const std::string& name, long low,
                                       long high)
{
    const auto text = optionText(words, name);
    if (!text)
        return std::nullopt;
    const auto value = option_detail::wholeNumber(*text);
    if (!value || *value < low || *value > high)
        throw option_detail::refused(name, "a whole number from " + std::to_string(low) + " to " +
                                               std::to_string(high),
                                     *text);
    return value;
}

// A whole number of at least `low`, for counts without a natural ceiling.
inline std::optional<long> leastWholeOption(const CommandLineWords& words, const std::string& name, long low)
{
    const auto text = optionText(words, name);
    if (!text)
        return std::nullopt;
    const auto value = option_detail::wholeNumber(*text);
    if (!value || *value < low)
        throw option_detail::refused(name, "a whole number of at least " + std::to_string(low), *text);
    return value;
}

// A number above 0, such as a frame rate; no hexadecimal, no infinity.
inline std::optional<double> positiveOption(const CommandLineWords& words, const std::string& name)
{
    const auto text = optionText(words, name);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 ||
        text->find_first_of("xXpP") != std::string::npos)
        throw option_detail::refused(name, "a number above 0", *text);
    return value;
}

// One of `choices` ("csv or json" names them) or another name for one of
// them, as `aliases` maps it ("jpeg" to "jpg"); `fallback` when the option
// is not given.
inline std::string choiceOption(const CommandLineWords& words, const std::string& name,
                                const std::vector<std::string>& choices, const std::string& fallback,
                                const std::map<std::string, std::string>& aliases = {})
{
    const auto text = optionText(words, name);
    if (!text)
        return fallback;
    if (const auto alias = aliases.find(*text); alias != aliases.end())
        return alias->second;
    std::string list;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (*text == choices[k])
            return *text;
        list += (k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ") + choices[k];
    }
    throw option_detail::refused(name, list, *text);
}

// A value of a shape of its own, such as <width>x<height>: `wanted` says
// what it must be.
inline CommandLineProblem refusedOption(const std::string& name, const std::string& wanted,
                                        const std::string& text)
{
    return option_detail::refused(name, wanted, text);
}

} // namespace command_line
