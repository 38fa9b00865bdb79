#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/program_usage.h"

namespace scenes {

// The value given for option `name`, or nothing. Values are checked here so
// that a wrong one is a rejected command line (app::CommandLineProblem).
std::optional<std::string> optionText(const app::CommandLineWords& words, const std::string& name);

// A whole number from `low` to `high`.
std::optional<long> wholeOption(const app::CommandLineWords& words, const std::string& name, long low,
                                long high);

// A number above 0, such as a frame rate.
std::optional<double> positiveOption(const app::CommandLineWords& words, const std::string& name);

// The value, which must be one of `choices` ("csv or json" names them) or
// another name for one of them, as `aliases` maps it ("jpeg" to "jpg").
std::string choiceOption(const app::CommandLineWords& words, const std::string& name,
                         const std::vector<std::string>& choices, const std::string& fallback,
                         const std::map<std::string, std::string>& aliases = {});

// "<folder>/<name>", or the name alone for an empty folder.
std::string outputPath(const std::string& folder, const std::string& name);

// The number of a scene or an image in a file name, at least `width` digits.
std::string paddedNumber(std::size_t number, int width);

} // namespace scenes
