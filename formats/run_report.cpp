/*
 * Writes the outcome of a run as a JSON object and reads it back into the same structure. The
 * writer puts the text together by hand, which fixes the order of the fields and lets numbers
 * stand unquoted, while the reader goes through a Boost property tree, which keeps each value as
 * text. The helpers therefore check the type of each field again and name the file and the field
 * when one does not fit. Fields that older reports lack are read through separate, lenient
 * helpers, so a new field needs the same treatment if old reports are to stay readable.
 */
#include "formats/run_report.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "formats/json_text.h"
#include "formats/text_lines.h"

namespace formats {

// These words are stored in the report as they stand, so a change alters what other programs read.
// Reading does not compare the stored word with them: an unknown one is kept as it is.
const char* const run_stopped_input_ended = "end of input";
const char* const run_stopped_configuration = "configuration";
const char* const run_stopped_stage_failed = "stage failed";
const char* const run_stopped_interrupted = "interrupted";
const char* const run_stopped_output_failed = "output failed";

namespace {

std::string jsonList(const std::vector<std::string>& texts)
{
    std::string list = "[";
    // A size above 1 means that a text already follows the bracket, so the separator goes before
    // each text but the first. No texts give "[]".
    for (const auto& text : texts)
        list += (list.size() > 1 ? ", " : "") + jsonString(text);
    return list + "]";
}

std::string secondsText(double seconds)
{
    char text[32];
    // JSON has no way to write NaN or infinity, so these, like negative times, become 0.000. A run
    // of 1.92 seconds is written as 1.920.
    std::snprintf(text, sizeof text, "%.3f", std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
    return text;
}

// get_optional gives nothing both for an absent field and for one that does not convert to T,
// hence the single message for the two cases. The '\0' separator makes the lookup take the name as
// one key, where the default path would split it at dots.
template <typename T>
T field(const boost::property_tree::ptree& tree, const std::string& name, const std::string& path)
{
    const auto value = tree.get_optional<T>(boost::property_tree::ptree::path_type(name, '\0'));
    if (!value)
        throw std::runtime_error("run report \"" + path + "\": \"" + name + "\" is missing or no " +
                                 (std::is_same<T, std::string>::value ? "text" : "number"));
    return *value;
}

// The stream read behind get<unsigned> would take "-5" and wrap it.
std::uint64_t wholeField(const boost::property_tree::ptree& tree, const std::string& name, const std::string& path)
{
    const std::string text = field<std::string>(tree, name, path);
    // Reading the field as text first keeps the sign visible. A number too large for std::stoull,
    // such as 18446744073709551616, leaves the empty handler and ends at the same exception as one
    // that is not made of digits.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        try {
            return std::stoull(text);
        } catch (const std::out_of_range&) {
        }
    }
    throw std::runtime_error("run report \"" + path + "\": \"" + name + "\" is no whole number: \"" + text + "\"");
}

// A field that older reports lack: none when absent.
std::vector<std::string> optionalTextList(const boost::property_tree::ptree& tree, const std::string& name,
                                          const std::string& path)
{
    std::vector<std::string> texts;
    const auto list = tree.get_child_optional(boost::property_tree::ptree::path_type(name, '\0'));
    if (!list)
        return texts;
    // The JSON reader gives a list as children without keys, and a text as data.
    bool is_list = list->data().empty();
    for (const auto& entry : *list) {
        is_list = is_list && entry.first.empty() && entry.second.empty();
        texts.push_back(entry.second.data());
    }
    if (!is_list)
        throw std::runtime_error("run report \"" + path + "\": \"" + name + "\" is no list of texts");
    return texts;
}

// A text that older reports lack: empty when absent.
std::string optionalText(const boost::property_tree::ptree& tree, const std::string& name, const std::string& path)
{
    // Only absence is forgiven. A field that is there goes through the same conversion as a
    // required one.
    if (!tree.get_child_optional(boost::property_tree::ptree::path_type(name, '\0')))
        return std::string();
    return field<std::string>(tree, name, path);
}

} // namespace

std::string runReportText(const RunReport& report)
{
    // Optional numbers are written as an unquoted null, which the reader tells apart from 0: no
    // classes because no stage wrote a result is not the same as a result with 0 classes. Free
    // texts go through jsonString, since paths and messages may hold quotes or backslashes.
    return "{\n"
           "    \"frames\": " + std::to_string(report.frames) + ",\n" +
           "    \"skipped_files\": " + std::to_string(report.skipped_files) + ",\n" +
           "    \"keyframes\": " + std::to_string(report.keyframes) + ",\n" +
           "    \"classes\": " + (report.classes ? std::to_string(*report.classes) : "null") + ",\n" +
           "    \"seconds\": " + secondsText(report.seconds) + ",\n" +
           "    \"exit_status\": " + std::to_string(report.exit_status) + ",\n" +
           "    \"stopped\": " + jsonString(report.stopped) + ",\n" +
           "    \"error\": " + jsonString(report.error) + ",\n" +
           "    \"settings_overrides\": " + jsonList(report.settings_overrides) + ",\n" +
           "    \"first_frame\": " + (report.first_frame ? std::to_string(*report.first_frame) : "null") + ",\n" +
           "    \"last_frame\": " + (report.last_frame ? std::to_string(*report.last_frame) : "null") + ",\n" +
           "    \"input\": " + jsonString(report.input) + ",\n" +
           "    \"pipeline\": " + jsonString(report.pipeline) + ",\n" +
           "    \"settings\": " + jsonString(report.settings) + "\n" +
           "}\n";
}

RunReport readRunReport(const std::string& path)
{
    const auto text = readTextFile(path);
    if (!text)
        throw std::runtime_error("cannot open run report \"" + path + "\"");
    boost::property_tree::ptree tree;
    try {
        std::istringstream in(*text);
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::json_parser_error& error) {
        throw std::runtime_error("run report \"" + path + "\": " +
                                 (error.line() ? "line " + std::to_string(error.line()) + ": " : "") +
                                 error.message());
    }
    RunReport report;
    // From here to the error text each field is required, and the first one missing ends the
    // reading with its name.
    report.frames = wholeField(tree, "frames", path);
    report.skipped_files = wholeField(tree, "skipped_files", path);
    report.keyframes = wholeField(tree, "keyframes", path);
    // The JSON reader gives null as the text "null".
    if (field<std::string>(tree, "classes", path) != "null")
        report.classes = wholeField(tree, "classes", path);
    report.seconds = field<double>(tree, "seconds", path);
    report.exit_status = field<int>(tree, "exit_status", path);
    report.stopped = field<std::string>(tree, "stopped", path);
    report.error = field<std::string>(tree, "error", path);
    report.settings_overrides = optionalTextList(tree, "settings_overrides", path);
    // Both fields may be absent or null, and either way the member stays empty. The count test
    // must come before field(), which throws for an absent name.
    for (const auto& [name, value] : {std::make_pair("first_frame", &report.first_frame),
                                      std::make_pair("last_frame", &report.last_frame)})
        if (tree.count(name) && field<std::string>(tree, name, path) != "null")
            *value = wholeField(tree, name, path);
    report.input = optionalText(tree, "input", path);
    report.pipeline = optionalText(tree, "pipeline", path);
    report.settings = optionalText(tree, "settings", path);
    return report;
}

} // namespace formats
