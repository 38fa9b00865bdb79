#pragma once

#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>

#include <boost/optional.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

namespace pipeline {

// A stage's member, or one of its keys, is absent from the settings tree.
// An empty key means the whole member is missing. `near_miss`, when not
// empty, is a key of the member that looks like a misspelling of the one
// missing; what() names it.
class MissingSettingError : public boost::property_tree::ptree_error {
public:
    MissingSettingError(std::string stage, std::string key, std::string near_miss = "");
    const std::string& stage() const { return stage_; }
    const std::string& key() const { return key_; }
    const std::string& nearMiss() const { return near_miss_; }

private:
    std::string stage_;
    std::string key_;
    std::string near_miss_;
};

// A key is present but its value is not of the kind the stage needs.
// what() says what is needed and what was found, e.g.
// `needs a whole number from 0 to 18446744073709551615, got "four"`.
class BadSettingError : public boost::property_tree::ptree_bad_data {
public:
    // `got` says what the key holds when its quoted text would not, as for
    // an object; empty, the text is quoted.
    BadSettingError(std::string stage, std::string key, std::string value, std::string need,
                    const std::string& got = "");
    const std::string& stage() const { return stage_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }
    // What the key takes, as "a number" or "a whole number from 1 to 9".
    const std::string& need() const { return need_; }

private:
    std::string stage_;
    std::string key_;
    std::string value_;
    std::string need_;
};

// A key is present and well formed but names something the stage cannot
// use, such as a result file in a folder that does not exist. what() is the
// reason.
class UnusableSettingError : public boost::property_tree::ptree_error {
public:
    UnusableSettingError(std::string stage, std::string key, const std::string& reason);
    const std::string& stage() const { return stage_; }
    const std::string& key() const { return key_; }

private:
    std::string stage_;
    std::string key_;
};

// Whether the text, leading white space aside, starts with '-'.
bool hasMinusSign(const std::string& text);

// What a number setting of type T takes, in words: "a number" or "a whole
// number from 0 to 255".
template <typename T>
std::string numberNeed()
{
    if (!std::is_integral<T>::value)
        return "a number";
    return "a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
}

// The settings member of one stage: the first direct child of the settings
// root whose key is exactly the stage's name. Keys are looked up the same
// way (never split at dots as property-tree paths would be). A key is
// needed unless it is read through an optional accessor; none has a default.
// Every key looked up, found or not, is noted for the SettingsLookups of
// the thread, if one is open.
class StageSettings {
public:
    StageSettings(const boost::property_tree::ptree& root, std::string stage);

    // A slot name or a file name: the value's text, unchanged.
    std::string text(const std::string& key) const;

    // The same for a key the stage can do without: none when it is absent.
    boost::optional<std::string> optionalText(const std::string& key) const;

    // A number through the property tree's typed read, which must consume
    // the whole text ("5.0" is no integer). The stream read behind it takes
    // "-5" as an unsigned number and wraps it; that is refused here the way
    // the typed read refuses other text.
    template <typename T>
    T number(const std::string& key) const
    {
        const auto& value = child(key);
        const bool wraps = std::is_unsigned<T>::value && hasMinusSign(value.data());
        if (!wraps && value.empty())
            if (const auto number = value.get_value_optional<T>())
                return *number;
        throw BadSettingError(stage, key, value.data(), numberNeed<T>(), valueKind(value));
    }

private:
    const boost::property_tree::ptree& child(const std::string& key) const;
    void noteLookup(const std::string& key) const;
    // What stands under a key when it is no text to quote: "an object",
    // say; empty for text.
    static std::string valueKind(const boost::property_tree::ptree& value);

    const boost::property_tree::ptree* member;
    std::string stage;
    mutable std::set<std::string> asked;
};

// While one is open, the keys that StageSettings look up on this thread
// are noted, by member, so that whoever builds stages learns which keys
// they read without each stage listing them. Scopes do not nest: the
// innermost one alone is noted to.
class SettingsLookups {
public:
    using Keys = std::map<std::string, std::set<std::string>>;

    SettingsLookups();
    ~SettingsLookups();
    SettingsLookups(const SettingsLookups&) = delete;
    SettingsLookups& operator=(const SettingsLookups&) = delete;

    const Keys& keys() const { return looked_up; }

    // The scope open on this thread, or nullptr.
    static SettingsLookups* current();
    void noteMember(const std::string& member);
    void note(const std::string& member, const std::string& key);

private:
    Keys looked_up;
    SettingsLookups* outer;
};

// First direct child with exactly this key, or nullptr.
const boost::property_tree::ptree* firstChild(const boost::property_tree::ptree& tree,
                                              const std::string& key);

} // namespace pipeline
