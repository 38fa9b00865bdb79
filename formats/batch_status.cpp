/*
 * Turns a run record into "name: value" lines and back. One list of names drives both directions:
 * it sets the order written and is the set of fields a text must hold to be read. Reading goes by
 * name, so the order of lines is free and unknown names are ignored.
 */
#include "formats/batch_status.h"

#include <map>
#include <sstream>
#include <vector>

namespace formats {

namespace {

const std::vector<std::string> field_names{"status",  "exit code", "frames",      "keyframes",
                                           "classes", "seconds",   "fingerprint", "result digest"};

} // namespace

std::string recordText(const RunRecord& record)
{
    // Paired with field_names by index, so both lists must keep the same order and length.
    const std::vector<std::string> values{record.status,    std::to_string(record.exit_code),
                                          record.frames,    record.keyframes,
                                          record.classes,   record.seconds,
                                          record.fingerprint, record.result_digest};
    std::string text;
    for (std::size_t k = 0; k < field_names.size(); ++k)
        text += field_names[k] + ": " + values[k] + "\n";
    return text;
}

boost::optional<RunRecord> parseRecord(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The first ": " splits the line, so a value may hold another. An empty value whose
        // trailing space was lost, as in "frames:", is taken below.
        const auto colon = line.find(": ");
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 2);
        else if (!line.empty() && line.back() == ':')
            fields[line.substr(0, line.size() - 1)] = "";
    }
    for (const auto& name : field_names)
        if (!fields.count(name))
            return boost::none;
    RunRecord record;
    record.status = fields["status"];
    try {
        // An empty or non-numeric exit code throws here and makes the whole text no record.
        record.exit_code = std::stoi(fields["exit code"]);
    } catch (const std::exception&) {
        return boost::none;
    }
    record.frames = fields["frames"];
    record.keyframes = fields["keyframes"];
    record.classes = fields["classes"];
    record.seconds = fields["seconds"];
    record.fingerprint = fields["fingerprint"];
    record.result_digest = fields["result digest"];
    if (record.status.empty() || record.fingerprint.empty())
        return boost::none;
    return record;
}

} // namespace formats
