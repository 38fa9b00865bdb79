#include "pipeline/settings.h"

namespace pipeline {

namespace {

std::string missingText(const std::string& stage, const std::string& key)
{
    if (key.empty())
        return "settings have no member \"" + stage + "\"";
    return "settings member \"" + stage + "\" has no key \"" + key + "\"";
}

} // namespace

MissingSettingError::MissingSettingError(std::string stage, std::string key)
    : ptree_error(missingText(stage, key)),
      stage_(std::move(stage)), key_(std::move(key))
{
}

BadSettingError::BadSettingError(const boost::property_tree::ptree_bad_data& cause,
                                 std::string stage, std::string key, std::string value)
    : ptree_bad_data(cause.what(), value),
      stage_(std::move(stage)), key_(std::move(key)), value_(std::move(value))
{
}

UnusableSettingError::UnusableSettingError(std::string stage, std::string key,
                                           const std::string& reason)
    : ptree_error(reason), stage_(std::move(stage)), key_(std::move(key))
{
}

bool hasMinusSign(const std::string& text)
{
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

StageSettings::StageSettings(const boost::property_tree::ptree& root, std::string stage)
    : member(firstChild(root, stage)), stage(std::move(stage))
{
    if (!member)
        throw MissingSettingError(this->stage, "");
}

std::string StageSettings::text(const std::string& key) const
{
    return child(key).data();
}

boost::optional<std::string> StageSettings::optionalText(const std::string& key) const
{
    if (const auto* value = firstChild(*member, key))
        return value->data();
    return boost::none;
}

const boost::property_tree::ptree& StageSettings::child(const std::string& key) const
{
    const auto* value = firstChild(*member, key);
    if (!value)
        throw MissingSettingError(stage, key);
    return *value;
}

} // namespace pipeline
