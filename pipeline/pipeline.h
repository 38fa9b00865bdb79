#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/frame_buffer.h"
#include "pipeline/settings.h"
#include "pipeline/stage.h"
#include "pipeline/stage_registry.h"
#include "pipeline/tray.h"

namespace pipeline {

using StopFlag = std::atomic<bool>;

// Told of each stage's run, such as by a tool that times the stages, so that
// it watches the pipeline's own loop rather than running a copy of it.
class StageObserver {
public:
    virtual ~StageObserver() = default;
    virtual void beforeStage(const Stage& stage) = 0;
    // `go_on` is what the stage's execute returned.
    virtual void afterStage(const Stage& stage, bool go_on) = 0;
};

// Stages in groups, as the pipeline file lists them, and the loop that runs
// them once per frame. Copies share the tray, the stages and the buffer.
class Pipeline {
public:
    // A group runs its stages in order until one returns false.
    using Group = std::vector<std::shared_ptr<Stage>>;

    Pipeline(const std::shared_ptr<boost::property_tree::ptree>& pipeline,
             const std::shared_ptr<boost::property_tree::ptree>& settings,
             const StageRegistry& registry);

    void build(const std::shared_ptr<boost::property_tree::ptree>& pipeline,
               const std::shared_ptr<boost::property_tree::ptree>& settings);
    void buildParallel(const boost::property_tree::ptree& element,
                       const std::shared_ptr<boost::property_tree::ptree>& settings);

    void setBuffer(const std::shared_ptr<FrameBuffer>& buffer);

    // Takes frames from the buffer into the tray slot `name` and runs the
    // groups on each, until `terminate` is raised and the buffer is empty.
    // A stage failure passes out of here unhandled.
    bool run(const std::shared_ptr<StopFlag>& terminate, std::string name);

    // Runs the groups once on what the tray holds: each group's stages in
    // order until one returns false. A stage failure passes out unhandled.
    void runGroups();

    // Told of every stage's run from now on; nullptr (the default) for none.
    // The observer must outlive its use here.
    void setObserver(StageObserver* stage_observer) { observer = stage_observer; }

    const std::vector<Group>& stageGroups() const { return groups; }

    // The settings members the stages' constructors opened, each with the
    // keys they looked up in it, found or not.
    const SettingsLookups::Keys& settingsKeys() const { return settings_keys; }

    // The stage that was running when a failure left run(), or nullptr.
    // Each copy of a pipeline keeps its own.
    const Stage* failedStage() const { return running_stage; }
    std::shared_ptr<Tray> getTray() const { return tray; }

private:
    std::shared_ptr<Stage> createStage(const std::string& name,
                                       const std::shared_ptr<boost::property_tree::ptree>& settings);

    std::shared_ptr<Tray> tray;
    std::vector<Group> groups;
    std::shared_ptr<FrameBuffer> buffer;
    SettingsLookups::Keys settings_keys;
    const StageRegistry* registry;
    const Stage* running_stage = nullptr;
    StageObserver* observer = nullptr;
};

} // namespace pipeline
