/*
 * Looks up a stage's settings by exact key and reports what is missing or unusable. StageSettings
 * finds its member once, then child() and optionalText() note each key before searching for it.
 * The notes go to the object's own set and to the innermost SettingsLookups of the thread, reached
 * through a thread-local pointer. The same notes tell child() which present keys are still unread
 * when it suggests a misspelling.
 */
#include "pipeline/settings.h"

#include <vector>

#include "pipeline/names.h"

namespace pipeline {

namespace {

std::string missingText(const std::string& stage, const std::string& key,
                        const std::string& near_miss)
{
    // An empty key stands for the whole member, as the StageSettings constructor passes it.
    if (key.empty())
        return "settings have no member \"" + stage + "\"";
    std::string text = "settings member \"" + stage + "\" has no key \"" + key + "\"";
    if (!near_miss.empty())
        text += " (is its key \"" + near_miss + "\" a misspelling of it?)";
    return text;
}

std::string badText(const std::string& value, const std::string& need, const std::string& got)
{
    return "needs " + need + ", got " + (got.empty() ? "\"" + value + "\"" : got);
}

// One per thread, so stages built on different threads do not note into each other's scope.
thread_local SettingsLookups* open_lookups = nullptr;

} // namespace

// The base is initialised first, so the message is composed before the strings are moved from.
MissingSettingError::MissingSettingError(std::string stage, std::string key, std::string near_miss)
    : ptree_error(missingText(stage, key, near_miss)),
      stage_(std::move(stage)), key_(std::move(key)), near_miss_(std::move(near_miss))
{
}

BadSettingError::BadSettingError(std::string stage, std::string key, std::string value,
                                 std::string need, const std::string& got)
    : ptree_bad_data(badText(value, need, got), value),
      stage_(std::move(stage)), key_(std::move(key)), value_(std::move(value)),
      need_(std::move(need))
{
}

UnusableSettingError::UnusableSettingError(std::string stage, std::string key,
                                           const std::string& reason)
    : ptree_error(reason), stage_(std::move(stage)), key_(std::move(key))
{
}

bool hasMinusSign(const std::string& text)
{
    // For "\t-5" the first other character is at index 1, a minus, so the result is true; empty or
    // blank text finds none and gives false.
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    return first != std::string::npos && text[first] == '-';
}

const boost::property_tree::ptree* firstChild(const boost::property_tree::ptree& tree,
                                              const std::string& key)
{
    for (const auto& entry : tree)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

// The member is declared before the name, so the search uses the parameter before it is moved
// from; the body must therefore use this->stage. Only a pointer into root is kept, so the tree
// must outlive this object.
StageSettings::StageSettings(const boost::property_tree::ptree& root, std::string stage)
    : member(firstChild(root, stage)), stage(std::move(stage))
{
    if (!member)
        throw MissingSettingError(this->stage, "");
    if (auto* lookups = SettingsLookups::current())
        lookups->noteMember(this->stage);
}

std::string StageSettings::text(const std::string& key) const
{
    return child(key).data();
}

boost::optional<std::string> StageSettings::optionalText(const std::string& key) const
{
    noteLookup(key);
    if (const auto* value = firstChild(*member, key))
        return value->data();
    return boost::none;
}

const boost::property_tree::ptree& StageSettings::child(const std::string& key) const
{
    // Noted before the search, so that keys which turn out absent are recorded too.
    noteLookup(key);
    if (const auto* value = firstChild(*member, key))
        return *value;
    // A present key that the stage has not looked up, and that is close to
    // the missing one, is most likely it, misspelt.
    std::vector<std::string> unread;
    const auto* lookups = SettingsLookups::current();
    for (const auto& entry : *member) {
        // Another StageSettings for the same member may have read the key within the open scope,
        // so both records are consulted.
        const bool read = asked.count(entry.first) != 0 ||
                          (lookups && lookups->keys().count(stage) != 0 &&
                           lookups->keys().at(stage).count(entry.first) != 0);
        if (!read)
            unread.push_back(entry.first);
    }
    throw MissingSettingError(stage, key, nearestName(key, unread));
}

void StageSettings::noteLookup(const std::string& key) const
{
    asked.insert(key);
    if (auto* lookups = SettingsLookups::current())
        lookups->note(stage, key);
}

std::string StageSettings::valueKind(const boost::property_tree::ptree& value)
{
    // Children are tested first, because a node that has them usually carries no text and would
    // otherwise pass for an empty value.
    if (!value.empty())
        return "a list or an object";
    if (value.data().empty())
        return "an empty value";
    return "";
}

SettingsLookups::SettingsLookups() : outer(open_lookups)
{
    open_lookups = this;
}

SettingsLookups::~SettingsLookups()
{
    // Puts back the enclosing scope, so scopes must close in reverse order on the thread that
    // opened them.
    open_lookups = outer;
}

SettingsLookups* SettingsLookups::current()
{
    return open_lookups;
}

void SettingsLookups::noteMember(const std::string& member)
{
    // Indexing creates an empty set, which marks a member as opened even if none of its keys is
    // ever looked up.
    looked_up[member];
}

void SettingsLookups::note(const std::string& member, const std::string& key)
{
    looked_up[member].insert(key);
}

} // namespace pipeline
