/*
 * Compares the settings file with what the program uses and returns warning lines, leaving the
 * printing to the caller. unknownMemberWarnings needs only the registry, while unreadKeyWarnings
 * needs a built pipeline, since it relies on the keys its stages looked up during construction.
 * Both detect repeats by a failed insertion into a set of names seen.
 */
#include "pipeline/settings_check.h"

#include <algorithm>
#include <set>

#include "pipeline/names.h"
#include "pipeline/settings.h"

namespace pipeline {

namespace {

std::string place(const std::string& settings_file, const std::string& member)
{
    return "Warning: settings file \"" + settings_file + "\": member \"" + member + "\"";
}

std::string suggestion(const std::string& name, const std::vector<std::string>& known)
{
    const std::string meant = nearestName(name, known);
    return meant.empty() ? "" : " (did you mean \"" + meant + "\"?)";
}

// A name given three times fails the insertion twice with the same text; this keeps one line of
// it.
void addOnce(std::vector<std::string>& lines, const std::string& line)
{
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

} // namespace

std::vector<std::string> unknownMemberWarnings(const std::string& settings_file,
                                               const boost::property_tree::ptree& settings,
                                               const StageRegistry& registry)
{
    std::vector<std::string> stages;
    for (const auto& entry : registry)
        stages.push_back(entry.first);
    std::vector<std::string> lines;
    std::set<std::string> seen;
    for (const auto& member : settings) {
        // Repeats are tested first, so an unknown member given twice yields one line for naming no
        // stage and one for being given again.
        if (!seen.insert(member.first).second)
            addOnce(lines, place(settings_file, member.first) +
                               " is given again; only the first one is read");
        else if (registry.count(member.first) == 0)
            lines.push_back(place(settings_file, member.first) + " names no stage and is ignored" +
                            suggestion(member.first, stages));
    }
    return lines;
}

std::vector<std::string> unreadKeyWarnings(const std::string& settings_file,
                                           const boost::property_tree::ptree& settings,
                                           const Pipeline& pipeline)
{
    std::vector<std::string> lines;
    const auto& read = pipeline.settingsKeys();
    for (const auto& member : settings) {
        const auto keys = read.find(member.first);
        // Skips members that no stage of this pipeline opened, even if the registry knows them.
        // Comparing addresses also skips later duplicates, whose keys were never consulted.
        if (keys == read.end() || firstChild(settings, member.first) != &member.second)
            continue;
        // Holds absent keys as well: if a stage looked for an optional "output" and the file says
        // "ouput", "output" is among the candidates to suggest.
        const std::vector<std::string> known(keys->second.begin(), keys->second.end());
        std::set<std::string> seen;
        for (const auto& key : member.second) {
            const std::string head = place(settings_file, member.first) + ", key \"" + key.first + "\"";
            if (!seen.insert(key.first).second)
                addOnce(lines, head + " is given again; only the first value is read");
            else if (keys->second.count(key.first) == 0)
                lines.push_back(head + " is read by no stage and is ignored" +
                                suggestion(key.first, known));
        }
    }
    // Stages can attach notes to their own settings; two stages of the same name may give
    // identical ones, hence addOnce.
    for (const auto& group : pipeline.stageGroups())
        for (const auto& stage : group)
            for (const auto& note : stage->settingNotes())
                addOnce(lines, place(settings_file, stage->stageName()) + ", key \"" + note.key +
                                   "\": " + note.text);
    return lines;
}

} // namespace pipeline
