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
    return "settings file \"" + file + "\": member \"" + error.stage() + "\", key \"" + error.key() +
           "\": " + error.what();
}

std::string settingsProblem(const std::string& file, const UnusableSettingError& error)
{
    return "settings file \"" + file + "\": member \"" + error.stage() + "\", key \"" + error.key() +
           "\": " + error.what();
}

} // namespace

std::shared_ptr<Pipeline> configurePipeline(const std::string& pipeline_file, const std::string& settings_file,
                                            const StageRegistry& registry, const std::string& frame_slot,
                                            const std::function<void(const std::string&)>& warn)
{
    try {
        std::vector<XmlElement> elements;
        const auto stages = readPipelineFileAndElements(pipeline_file, elements);
        const std::string nothing_to_run = noStageProblem(pipeline_file, elements, registry);
        if (!nothing_to_run.empty())
            throw ConfigurationError(nothing_to_run);
        for (const auto& line : unknownStageWarnings(pipeline_file, elements, registry))
            warn(line);
        const auto settings = readSettingsFile(settings_file);
        for (const auto& line : unknownMemberWarnings(settings_file, *settings, registry))
            warn(line);
        auto pipeline = std::make_shared<Pipeline>(stages, settings, registry);
        for (const auto& line : unreadKeyWarnings(settings_file, *settings, *pipeline))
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
        throw;
    } catch (const MissingSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error));
    } catch (const BadSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error));
    } catch (const UnusableSettingError& error) {
        throw ConfigurationError(settingsProblem(settings_file, error));
    } catch (const boost::property_tree::ptree_error& error) {
        throw ConfigurationError("settings file \"" + settings_file + "\": " + error.what());
    } catch (const std::exception& error) {
        throw ConfigurationError(error.what());
    }
}

} // namespace pipeline
