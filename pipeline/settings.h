#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

#include <boost/optional.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

namespace pipeline {

// A stage's member, or one of its keys, is absent from the settings tree.
// An empty key means the whole member is missing.
class MissingSettingError : public boost::property_tree::ptree_error {
public:
    MissingSettingError(std::string stage, std::string key);
    const std::string& stage() const { return stage_; }
    const std::string& key() const { return key_; }

private:
    std::string stage_;
    std::string key_;
};

// A key is present but its text does not convert to the type the stage
// needs. what() is the property tree's own conversion message.
class BadSettingError : public boost::property_tree::ptree_bad_data {
public:
    BadSettingError(const boost::property_tree::ptree_bad_data& cause,
                    std::string stage, std::string key, std::string value);
    const std::string& stage() const { return stage_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }

private:
    std::string stage_;
    std::string key_;
    std::string value_;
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

// The settings member of one stage: the first direct child of the settings
// root whose key is exactly the stage's name. Keys are looked up the same
// way (never split at dots as property-tree paths would be). A key is
// needed unless it is read through an optional accessor; none has a default.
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
        try {
            if (std::is_unsigned<T>::value && hasMinusSign(value.data()))
                throw boost::property_tree::ptree_bad_data(
                    std::string("conversion of data to type \"") + typeid(T).name() + "\" failed",
                    value.data());
            return value.get_value<T>();
        } catch (const boost::property_tree::ptree_bad_data& error) {
            throw BadSettingError(error, stage, key, value.data());
        }
    }

private:
    const boost::property_tree::ptree& child(const std::string& key) const;

    const boost::property_tree::ptree* member;
    std::string stage;
};

// First direct child with exactly this key, or nullptr.
const boost::property_tree::ptree* firstChild(const boost::property_tree::ptree& tree,
                                              const std::string& key);

} // namespace pipeline
