#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/settings.h"

namespace pipeline {

// One key of the settings set from the command line, as
// `--set STAGE.KEY=VALUE` gives it: STAGE names the stage's member, KEY one
// of its keys (slot keys included), split at the first "." before the first
// "="; VALUE is the rest, taken as the settings file would hold it without
// JSON's quotes. The JSON reader keeps every plain value as its text (0.5,
// "0.5" and a slot name alike), so a value given here is the same to a
// stage as the same text in the file, and meets the same checks when the
// stage reads it.
struct SettingOverride {
    std::string text; // as given, for messages and records
    std::string stage;
    std::string key;
    std::string value;
};

// A --set that cannot be used. what() is the line to print after
// "Error: ", naming the option's text first.
class SettingOverrideError : public std::runtime_error {
public:
    SettingOverrideError(const SettingOverride& setting, const std::string& problem);
};

// Throws SettingOverrideError for text that is not STAGE.KEY=VALUE (no "=",
// no "." before it, an empty stage or key) or whose value holds a line
// break, which no record of the run could keep on its line.
SettingOverride parseSettingOverride(const std::string& text);
std::vector<SettingOverride> parseSettingOverrides(const std::vector<std::string>& texts);

// The texts as given, in their order.
std::vector<std::string> overrideTexts(const std::vector<SettingOverride>& overrides);

// Refuses a stage that is not among `stages`, those of the pipeline, naming
// the nearest of them.
void checkOverrideStages(const std::vector<SettingOverride>& overrides,
                         const std::vector<std::string>& stages);

// Sets each key in turn, a later one winning: the first entry of that key
// in the stage's first member (the one the stages read) takes the value and
// loses any children; a key the member lacks is added at its end, and so is
// a member the settings lack.
void applySettingOverrides(boost::property_tree::ptree& settings,
                           const std::vector<SettingOverride>& overrides);

// Once the stages are built: refuses a key that no stage of its member
// looked up (`read`, as the pipeline noted it), naming the nearest key that
// one did.
void checkOverrideKeys(const std::vector<SettingOverride>& overrides, const SettingsLookups::Keys& read);

// The last override of this stage's key, or nullptr: whose value a stage
// refused, when it refuses one.
const SettingOverride* overrideOf(const std::vector<SettingOverride>& overrides, const std::string& stage,
                                  const std::string& key);

// While one is open on a thread, the overrides that the stages built there
// are configured with, for the files that record them (a trace's first
// lines). Scopes do not nest: the innermost one alone counts.
class OverridesInForce {
public:
    explicit OverridesInForce(const std::vector<SettingOverride>& overrides);
    ~OverridesInForce();
    OverridesInForce(const OverridesInForce&) = delete;
    OverridesInForce& operator=(const OverridesInForce&) = delete;

    // The texts of the scope open on this thread; none without one.
    static std::vector<std::string> texts();

private:
    std::vector<std::string> given;
    OverridesInForce* outer;
};

} // namespace pipeline
