/*
 * Writes the scenes of an input as CSV or JSON and reads either form back, telling them apart by
 * content. Both readers end in readRow: the JSON reader first lays an object's members out in the
 * order of the CSV columns, so the rules for a valid row stand in one place. Times are held in
 * seconds, and the time codes are derived from them on writing and not parsed on reading. A new
 * column has to be added to the header, both writers, the JSON field list and readRow together.
 */
#include "formats/scene_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "formats/csv_fields.h"
#include "formats/json_text.h"
#include "formats/text_lines.h"
#include "formats/trace_numbers.h"

namespace formats {

// The CSV reader compares the first line with this text exactly, and readRow relies on the same
// order of columns by index.
const char* const scene_list_header =
    "Scene,Class,First Frame,Last Frame,Frames,Start Time,End Time,Start Seconds,End Seconds";

namespace {

long long milliseconds(double seconds)
{
    // Rounds to the nearest millisecond, halves away from zero: 2.0625 seconds are 2062.5 ms and
    // become 2063.
    return std::llround(seconds * 1000.0);
}

// The seconds with the same rounding as the time code, so that both columns
// name the same millisecond.
std::string secondsText(double seconds)
{
    const long long ms = milliseconds(seconds);
    char text[32];
    // The sign is written apart because whole-number division loses it below one second: -250 ms
    // gives 0 whole seconds, yet has to read "-0.250".
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ms < 0 ? "-" : "", std::llabs(ms) / 1000,
                  std::llabs(ms) % 1000);
    return text;
}

// Empty text is how the CSV leaves a value out and "null" how the JSON does. Both count as success
// with no value; false is kept for text that is there but is no number.
bool readOptionalWhole(const std::string& text, boost::optional<std::uint64_t>& value)
{
    std::uint64_t number = 0;
    if (text.empty() || text == "null") {
        value = boost::none;
        return true;
    }
    if (!readWholeNumber(text, number))
        return false;
    value = number;
    return true;
}

bool readOptionalSeconds(const std::string& text, boost::optional<double>& value)
{
    double number = 0;
    if (text.empty() || text == "null") {
        value = boost::none;
        return true;
    }
    // The finite check keeps infinity and NaN out of the rows, as neither can be turned into
    // milliseconds.
    if (!readTraceNumber(text, number) || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

// The fields in the CSV's order, times aside: they are read from the seconds.
bool readRow(const std::vector<std::string>& fields, SceneListRow& row)
{
    // The size test has to stand first, since the indexing after it relies on nine fields. Start
    // and end must be given together or not at all, and each time code must be empty exactly when
    // its seconds are: a row with a time code but no seconds is refused. On failure the row may be
    // partly filled, so callers must not use it.
    return fields.size() == 9 && readWholeNumber(fields[0], row.scene) && readOptionalWhole(fields[1], row.class_id) &&
           readWholeNumber(fields[2], row.first) && readWholeNumber(fields[3], row.last) &&
           readWholeNumber(fields[4], row.frames) && readOptionalSeconds(fields[7], row.start) &&
           readOptionalSeconds(fields[8], row.end) && row.start.has_value() == row.end.has_value() &&
           fields[5].empty() == !row.start && fields[6].empty() == !row.end;
}

std::vector<SceneListRow> readCsv(const std::string& path)
{
    TextLines in(path);
    std::string line;
    if (!in.next(line) || line != scene_list_header)
        throw std::runtime_error("scene list \"" + path + "\" does not start with " + scene_list_header);
    std::vector<SceneListRow> rows;
    while (in.next(line)) {
        SceneListRow row;
        if (!readRow(csvFields(line), row))
            throw std::runtime_error("scene list \"" + path + "\", line " + std::to_string(in.number()) +
                                     ": expected the 9 fields the header names");
        rows.push_back(row);
    }
    return rows;
}

std::vector<SceneListRow> readJson(const std::string& path, const std::string& text)
{
    boost::property_tree::ptree tree;
    try {
        std::istringstream in(text);
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::json_parser_error& error) {
        throw std::runtime_error("scene list \"" + path + "\", line " + std::to_string(error.line()) + ": " +
                                 error.message());
    }
    std::vector<SceneListRow> rows;
    for (const auto& entry : tree) {
        const auto& object = entry.second;
        // A missing member becomes a line feed, which is neither empty nor "null", so that a
        // missing class is not taken for a scene without one.
        auto text = [&](const char* key) { return object.get<std::string>(key, "\n"); };
        SceneListRow row;
        const std::vector<std::string> fields{text("scene"),      text("class"),      text("first_frame"),
                                              text("last_frame"), text("frames"),     text("start_time"),
                                              text("end_time"),   text("start_seconds"), text("end_seconds")};
        auto csv_like = fields;
        // Indexes 5 and 6 are the two time codes. readRow tests them for emptiness directly, so
        // their null has to become empty text here, while class and seconds go through readers
        // that know "null".
        for (const int k : {5, 6})
            if (csv_like[k] == "null")
                csv_like[k].clear();
        // Elements of a JSON list have no key, so a key here means that the tree is no list. The
        // number in the message is the position in the list, not the scene's own number.
        if (!entry.first.empty() || !readRow(csv_like, row))
            throw std::runtime_error("scene list \"" + path + "\", scene " + std::to_string(rows.size() + 1) +
                                     ": expected an object of the nine members a scene has");
        // An empty list of images stays distinct from no list at all, and the writer keeps the two
        // apart in the same way.
        if (const auto images = object.get_child_optional("images")) {
            row.images.emplace();
            for (const auto& image : *images)
                row.images->push_back(image.second.data());
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

std::string timecode(double seconds)
{
    // Times below zero are shown as zero. For 3725.5 seconds ms is 3725500, which gives 1 hour, 62
    // % 60 = 2 minutes, 3725 % 60 = 5 seconds and 500 ms: "01:02:05.500". Hours do not wrap at 24.
    const long long ms = std::max(0LL, milliseconds(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

std::string sceneListText(const std::vector<SceneListRow>& rows, SceneListFormat format)
{
    auto whole = [](const boost::optional<std::uint64_t>& value, const char* none) {
        return value ? std::to_string(*value) : std::string(none);
    };
    std::string text;
    if (format == SceneListFormat::csv) {
        text = std::string(scene_list_header) + "\n";
        for (const auto& r : rows) {
            text += std::to_string(r.scene) + "," + whole(r.class_id, "") + "," + std::to_string(r.first) + "," +
                    std::to_string(r.last) + "," + std::to_string(r.frames) + ",";
            if (r.start && r.end)
                text += timecode(*r.start) + "," + timecode(*r.end) + "," + secondsText(*r.start) + "," +
                        secondsText(*r.end);
            else
                text += ",,,";
            text += "\n";
        }
        return text;
    }
    text = "[\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const SceneListRow& r = rows[k];
        // A scene counts as timed only with both ends. Otherwise all four time members become
        // null, and the zeros set for start and end below are never written.
        const bool timed = r.start && r.end;
        const auto quoted = [&](double seconds) {
            return timed ? "\"" + timecode(seconds) + "\"" : std::string("null");
        };
        const auto seconds = [&](double value) { return timed ? secondsText(value) : std::string("null"); };
        const double start = timed ? *r.start : 0, end = timed ? *r.end : 0;
        text += "  {\"scene\": " + std::to_string(r.scene) + ", \"class\": " + whole(r.class_id, "null") +
                ", \"first_frame\": " + std::to_string(r.first) + ", \"last_frame\": " + std::to_string(r.last) +
                ", \"frames\": " + std::to_string(r.frames) + ", \"start_time\": " + quoted(start) +
                ", \"end_time\": " + quoted(end) + ", \"start_seconds\": " + seconds(start) +
                ", \"end_seconds\": " + seconds(end);
        if (r.images) {
            text += ", \"images\": [";
            for (std::size_t i = 0; i < r.images->size(); ++i)
                text += (i ? ", " : "") + jsonString((*r.images)[i]);
            text += "]";
        }
        // JSON allows no comma after the last element, so the comma depends on whether another row
        // follows. No rows at all give an empty list.
        text += std::string("}") + (k + 1 < rows.size() ? "," : "") + "\n";
    }
    return text + "]\n";
}

std::vector<SceneListRow> readSceneList(const std::string& path)
{
    const auto text = readTextFile(path);
    if (!text)
        throw std::runtime_error("cannot open scene list \"" + path + "\"");
    const auto first = text->find_first_not_of(" \t\r\n");
    // The first character that is not blank decides, whatever the file's name. An empty file goes
    // to the CSV reader and fails there for want of the header.
    return first != std::string::npos && (*text)[first] == '[' ? readJson(path, *text) : readCsv(path);
}

} // namespace formats
