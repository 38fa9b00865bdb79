/*
 * Turns a pipeline file and a settings file into a built Pipeline, passing doubts to warn and
 * reporting failures as ConfigurationError. The pipeline file is read and checked for stages
 * first, then the settings are read, overrides are applied to a copy, and the stages are built.
 * Checks that need the built pipeline, such as which keys it has, come last. The settingsProblem
 * overloads word the errors of single settings, and blame an override instead of the file when one
 * gave the value.
 */
#include "pipeline/configured_pipeline.h"

#include <boost/property_tree/exceptions.hpp>

#include "pipeline/config_files.h"
#include "pipeline/settings.h"
#include "pipeline/settings_check.h"
#include "pipeline/slot_type_check.h"
#include "pipeline/wiring_check.h"

namespace pipeline {

namespace {

std::string settingsProblem(const std::string& file, const MissingSettingError& error)
{
    return "settings file \"" + file + "\": " + error.what();
}

std::string settingsProblem(const std::string& file, const BadSettingError& error)
{
    // For member Blur and key size in s.json this gives: settings file "s.json": member "Blur",
    // key "size": and then the reason.
    return "settings file \"" + file + "\": member \"" + error.stage() + "\", key \"" + error.key() +
           "\": " + error.what();
}

std::string settingsProblem(const std::string& file, const UnusableSettingError& error)
{
    return "settings file \"" + file + "\": member \"" + error.stage() + "\", key \"" + error.key() +
           "\": " + error.what();
}

// A refused value that an override gave is named by the override.
template <typename Error>
std::string settingsProblem(const std::string& file, const Error& error,
                            const std::vector<SettingOverride>& overrides)
{
    // The override error serves only to word the message. Its what() is copied into the returned
    // string before the temporary is destroyed.
    if (const auto* setting = overrideOf(overrides, error.stage(), error.key()))
        return SettingOverrideError(*setting, "member \"" + error.stage() + "\", key \"" + error.key() +
                                                  "\": " + error.what())
            .what();
    // The type of the error picks the two-argument overload.
    return settingsProblem(file, error);
}

// Keeps file order and repeats a name that the pipeline file uses twice; elements the registry
// does not know are dropped.
std::vector<std::string> stageNames(const std::vector<XmlElement>& elements, const StageRegistry& registry)
{
    std::vector<std::string> names;
    for (const auto& element : elements)
        if (registry.count(element.name))
            names.push_back(element.name);
    return names;
}

} // namespace

std::shared_ptr<Pipeline> configurePipeline(const std::string& pipeline_file, const std::string& settings_file,
                                            const StageRegistry& registry, const std::string& frame_slot,
                                            const std::function<void(const std::string&)>& warn,
                                            const std::vector<SettingOverride>& overrides)
{
    try {
        std::vector<XmlElement> elements;
        const auto stages = readPipelineFileAndElements(pipeline_file, elements);
        const std::string nothing_to_run = noStageProblem(pipeline_file, elements, registry);
        if (!nothing_to_run.empty())
            throw ConfigurationError(nothing_to_run);
        // Reached only when some stage can run, so unknown names are warnings here, not a refusal.
        for (const auto& line : unknownStageWarnings(pipeline_file, elements, registry))
            warn(line);
        const auto file_settings = readSettingsFile(settings_file);
        // Checked before building, so an override for a stage outside the pipeline is refused
        // before any stage is constructed.
        checkOverrideStages(overrides, stageNames(elements, registry));
        for (const auto& line : unknownMemberWarnings(settings_file, *file_settings, registry))
            warn(line);
        auto settings = file_settings;
        if (!overrides.empty()) {
            // A deep copy, because file_settings is used again below for the unread key warnings,
            // which must not mention keys that only an override added. Without overrides both
            // pointers share one tree.
            settings = std::make_shared<boost::property_tree::ptree>(*file_settings);
            applySettingOverrides(*settings, overrides);
        }
        std::shared_ptr<Pipeline> pipeline;
        {
            // The braces limit the life of this object to the construction of the pipeline,
            // whether that succeeds or throws.
            const OverridesInForce recorded(overrides);
            pipeline = std::make_shared<Pipeline>(stages, settings, registry);
        }
        // Has to wait for the built pipeline, which supplies the keys to compare with.
        checkOverrideKeys(overrides, pipeline->settingsKeys());
        for (const auto& line : unreadKeyWarnings(settings_file, *file_settings, *pipeline))
            warn(line);
        for (const auto& line : unwrittenSlotWarnings(*pipeline, frame_slot))
            warn(line);
        // Named before the first frame, where the stage would only meet it; the
        // run then goes on, and the tray's own check stops it on that frame.
        const std::string clash = slotTypeClash(*pipeline, frame_slot);
        if (!clash.empty())
            warn("Warning: settings file \"" + settings_file + "\": " + clash);
        return pipeline;
    } catch (const ConfigurationError&) {
        // Already worded for the user; without this clause the std::exception handler would catch
        // it and build a new one.
        throw;
    } catch (const SettingOverrideError& error) {
        throw ConfigurationError(error.what());
    } catch (const MissingSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error));
    } catch (const BadSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error, overrides));
    } catch (const UnusableSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error, overrides));
    } catch (const boost::property_tree::ptree_error& error) {
        // A parse failure does not arrive here, since the file readers have already made it a
        // ConfigFileError.
        throw ConfigurationError("settings file \"" + settings_file + "\": " + error.what());
    } catch (const std::exception& error) {
        // ConfigFileError ends here, with its message, which names the file, unchanged. An
        // exception thrown by warn is converted as well.
        throw ConfigurationError(error.what());
    }
}

} // namespace pipeline
