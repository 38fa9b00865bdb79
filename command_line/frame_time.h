#pragma once

// A place among an input's frames on the command line (--start, --end): a
// frame number N, the first frame being 1, or a time as SS.sss or
// HH:MM:SS.sss (the scene list's time codes), read alike by every program.
// Kept in a header, as command_line/option_values.h is.

#include <cstddef>
#include <optional>
#include <string>

#include "base/frame_range.h"
#include "command_line/option_values.h"

namespace command_line {

// What --start and --end take, in the words their refusals use.
inline const char* frame_place_wanted()
{
    return "a frame number from 1 or a time as SS.sss or HH:MM:SS.sss";
}

namespace frame_place_detail {

inline bool digits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// SS.sss: digits, a point, digits; the seconds of HH:MM:SS.sss may lack the
// point, and go below 60.
inline std::optional<double> seconds(const std::string& text, bool below_a_minute)
{
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (!digits(whole) || whole.size() > 9 || (point != std::string::npos && !digits(fraction)) ||
        (point == std::string::npos && !below_a_minute))
        return std::nullopt;
    const double value = std::stod(whole + "." + (fraction.empty() ? "0" : fraction));
    if (below_a_minute && (whole.size() != 2 || value >= 60))
        return std::nullopt;
    return value;
}

} // namespace frame_place_detail

// `text` as a place, or nothing when it is none.
inline std::optional<base::FramePlace> parseFramePlace(const std::string& text)
{
    namespace detail = frame_place_detail;
    base::FramePlace place;
    place.text = text;
    if (detail::digits(text)) {
        if (text.size() > 15 || std::stoull(text) == 0)
            return std::nullopt;
        place.frame = std::stoull(text);
        return place;
    }
    const std::size_t first_colon = text.find(':');
    if (first_colon == std::string::npos) {
        place.seconds = detail::seconds(text, false);
        return place.seconds ? std::optional<base::FramePlace>(place) : std::nullopt;
    }
    const std::size_t second_colon = text.find(':', first_colon + 1);
    if (second_colon == std::string::npos)
        return std::nullopt;
    const std::string hours = text.substr(0, first_colon);
    const std::string minutes = text.substr(first_colon + 1, second_colon - first_colon - 1);
    const auto rest = detail::seconds(text.substr(second_colon + 1), true);
    if (!detail::digits(hours) || hours.size() > 6 || !detail::digits(minutes) || minutes.size() != 2 ||
        std::stoi(minutes) >= 60 || !rest)
        return std::nullopt;
    place.seconds = std::stod(hours) * 3600 + std::stod(minutes) * 60 + *rest;
    return place;
}

// The range that --start and --end give (each optional), refused as a
// rejected command line when either is no place or the end lies before the
// start. An end and a start of different kinds (a number and a time) are
// held to each other only once the input's times are known.
inline base::FrameRange frameRangeOption(const CommandLineWords& words)
{
    base::FrameRange range;
    for (const char* name : {"start", "end"}) {
        const auto text = optionText(words, name);
        if (!text)
            continue;
        const auto place = parseFramePlace(*text);
        if (!place)
            throw refusedOption(name, frame_place_wanted(), *text);
        (std::string(name) == "start" ? range.start : range.end) = place;
    }
    if (range.start && range.end && range.start->seconds.has_value() == range.end->seconds.has_value()) {
        const bool before = range.end->seconds ? *range.end->seconds <= *range.start->seconds
                                               : range.end->frame < range.start->frame;
        if (before)
            throw CommandLineProblem("--end " + range.end->text + " must come after --start " +
                                     range.start->text);
    }
    return range;
}

} // namespace command_line
