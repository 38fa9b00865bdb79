/*
 * Turns `--set` texts into key changes in the settings tree and refuses those that cannot take
 * effect. Parsing yields overrides whose stage names can be checked before they are applied to the
 * tree. The key check has to wait until the stages are built, since it compares against the keys
 * they looked up. Each refusal throws SettingOverrideError, which quotes the option as given.
 * Separately, a per-thread scope holds the texts so that code running under it can fetch them
 * without being passed them.
 */
#include "pipeline/settings_override.h"

#include <algorithm>

#include "pipeline/names.h"

namespace pipeline {

namespace {

// The innermost open scope of this thread, null when there is none. It does not own the scope;
// constructor and destructor of OverridesInForce keep it current.
thread_local OverridesInForce* open_overrides = nullptr;

std::string suggestion(const std::string& name, const std::vector<std::string>& known)
{
    // An empty result from nearestName means no hint, so the message simply ends without one.
    const std::string meant = nearestName(name, known);
    return meant.empty() ? "" : " (did you mean \"" + meant + "\"?)";
}

// Compares whole names rather than using a property tree path, which would split a key holding a
// "." into levels. The pointer leads into the tree itself, so the caller can change the entry.
boost::property_tree::ptree* firstEntry(boost::property_tree::ptree& tree, const std::string& key)
{
    for (auto& entry : tree)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

// The option's text on one line, as every message is.
std::string shownText(const std::string& text)
{
    std::string shown;
    for (const char c : text)
        shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return shown;
}

} // namespace

SettingOverrideError::SettingOverrideError(const SettingOverride& setting, const std::string& problem)
    : std::runtime_error("--set \"" + shownText(setting.text) + "\": " + problem)
{
}

SettingOverride parseSettingOverride(const std::string& text)
{
    SettingOverride setting;
    // Set before any check, because every error below quotes it.
    setting.text = text;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw SettingOverrideError(setting, "needs STAGE.KEY=VALUE, got no \"=\"");
    const auto dot = text.find('.');
    // A "." after the "=" belongs to the value: "a=b.c" has its "=" at 1 and its "." at 3, so it
    // is refused.
    if (dot == std::string::npos || dot > equals)
        throw SettingOverrideError(setting, "needs STAGE.KEY=VALUE, got no \".\" before the \"=\"");
    setting.stage = text.substr(0, dot);
    // For "a.b.c=d=e" the "." is at 1 and the "=" at 5, giving stage "a", key "b.c" and value
    // "d=e". An empty value is accepted: "a.b=" sets the key to empty text.
    setting.key = text.substr(dot + 1, equals - dot - 1);
    setting.value = text.substr(equals + 1);
    if (setting.stage.empty())
        throw SettingOverrideError(setting, "needs STAGE.KEY=VALUE, got no stage before the \".\"");
    if (setting.key.empty())
        throw SettingOverrideError(setting, "needs STAGE.KEY=VALUE, got no key before the \"=\"");
    if (text.find_first_of("\r\n") != std::string::npos)
        throw SettingOverrideError(setting, "a value given so cannot hold a line break");
    return setting;
}

std::vector<SettingOverride> parseSettingOverrides(const std::vector<std::string>& texts)
{
    std::vector<SettingOverride> overrides;
    for (const auto& text : texts)
        overrides.push_back(parseSettingOverride(text));
    return overrides;
}

std::vector<std::string> overrideTexts(const std::vector<SettingOverride>& overrides)
{
    std::vector<std::string> texts;
    for (const auto& setting : overrides)
        texts.push_back(setting.text);
    return texts;
}

void checkOverrideStages(const std::vector<SettingOverride>& overrides,
                         const std::vector<std::string>& stages)
{
    for (const auto& setting : overrides)
        if (std::find(stages.begin(), stages.end(), setting.stage) == stages.end())
            throw SettingOverrideError(setting, "the pipeline has no stage \"" + setting.stage + "\"" +
                                                    suggestion(setting.stage, stages));
}

void applySettingOverrides(boost::property_tree::ptree& settings,
                           const std::vector<SettingOverride>& overrides)
{
    for (const auto& setting : overrides) {
        // Searched afresh for each override, so a second one for a member just added finds it
        // instead of adding a duplicate.
        auto* member = firstEntry(settings, setting.stage);
        if (!member)
            member = &settings.push_back({setting.stage, {}})->second;
        auto* value = firstEntry(*member, setting.key);
        if (!value)
            value = &member->push_back({setting.key, {}})->second;
        // clear() drops the children and the old text together, so it has to come before the new
        // value is stored.
        value->clear();
        value->data() = setting.value;
    }
}

void checkOverrideKeys(const std::vector<SettingOverride>& overrides, const SettingsLookups::Keys& read)
{
    for (const auto& setting : overrides) {
        const auto keys = read.find(setting.stage);
        // A member absent from `read` gets its own message, as there are no keys to suggest from.
        if (keys == read.end())
            throw SettingOverrideError(setting, "no stage reads the member \"" + setting.stage + "\"");
        if (keys->second.count(setting.key) == 0)
            throw SettingOverrideError(
                setting, "the stage \"" + setting.stage + "\" has no key \"" + setting.key + "\"" +
                             suggestion(setting.key, {keys->second.begin(), keys->second.end()}));
    }
}

const SettingOverride* overrideOf(const std::vector<SettingOverride>& overrides, const std::string& stage,
                                  const std::string& key)
{
    // Searched backwards to agree with applySettingOverrides, where the last one wins: of "a.b=1"
    // and "a.b=2" this finds the second. The pointer is into `overrides` and lasts only as long as
    // that vector is left unchanged.
    for (auto setting = overrides.rbegin(); setting != overrides.rend(); ++setting)
        if (setting->stage == stage && setting->key == key)
            return &*setting;
    return nullptr;
}

// Copies the texts, so the scope does not depend on the vector's lifetime, and remembers the scope
// it covers.
OverridesInForce::OverridesInForce(const std::vector<SettingOverride>& overrides)
    : given(overrideTexts(overrides)), outer(open_overrides)
{
    open_overrides = this;
}

OverridesInForce::~OverridesInForce()
{
    // Uncovers the previous scope. This holds only if scopes end on the thread that opened them,
    // in reverse order of opening.
    open_overrides = outer;
}

std::vector<std::string> OverridesInForce::texts()
{
    return open_overrides ? open_overrides->given : std::vector<std::string>{};
}

} // namespace pipeline
