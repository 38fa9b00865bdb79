/*
 * Builds stages from the pipeline tree and drives them over frames. The constructor turns each
 * top-level element into a group, recording which settings keys the stages looked up; run() then
 * moves frames from the buffer into the tray and calls runGroups() for each. The tray is what the
 * stages share, and setBuffer() must come before run().
 */
#include "pipeline/pipeline.h"

#include <thread>

#include "base/messages.h"
#include "pipeline/run_counters.h"

namespace pipeline {

namespace {
const std::string parallel_element = "Parallel";
}

// Only the registry's address is kept, so the registry must outlive any later build() on this
// pipeline or a copy.
Pipeline::Pipeline(const std::shared_ptr<boost::property_tree::ptree>& pipeline,
                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                   const StageRegistry& registry)
    : tray(std::make_shared<Tray>()), registry(&registry)
{
    build(pipeline, settings);
}

std::shared_ptr<Stage> Pipeline::createStage(
    const std::string& name, const std::shared_ptr<boost::property_tree::ptree>& settings)
{
    auto creator = registry->find(name);
    if (creator == registry->end())
        return nullptr;
    // Open while the stage is constructed, so its lookups land here; if create() throws, the
    // destructor closes the scope and nothing is merged.
    const SettingsLookups lookups;
    auto stage = creator->second->create(name, settings, nullptr);
    for (const auto& member : lookups.keys())
        settings_keys[member.first].insert(member.second.begin(), member.second.end());
    return stage;
}

void Pipeline::build(const std::shared_ptr<boost::property_tree::ptree>& pipeline,
                     const std::shared_ptr<boost::property_tree::ptree>& settings)
{
    // Elements A, Parallel(B, C), D become the groups {A}, {B, C}, {D}. A name the registry lacks
    // adds no stage.
    for (const auto& entry : *pipeline) {
        if (entry.first == parallel_element) {
            buildParallel(entry.second, settings);
        } else if (auto stage = createStage(entry.first, settings)) {
            groups.push_back(Group{stage});
        }
    }
}

void Pipeline::buildParallel(const boost::property_tree::ptree& element,
                             const std::shared_ptr<boost::property_tree::ptree>& settings)
{
    Group group;
    for (const auto& child : element)
        if (auto stage = createStage(child.first, settings))
            group.push_back(stage);
    groups.push_back(group);
}

void Pipeline::setBuffer(const std::shared_ptr<FrameBuffer>& buffer)
{
    this->buffer = buffer;
}

bool Pipeline::run(const std::shared_ptr<StopFlag>& terminate, std::string name)
{
    if (!terminate) {
        base::printMessage("Error: Input termination pointer to pipeline is uninitialised");
        return false;
    }
    if (!buffer) {
        base::printMessage("Error: Pipeline has no frame buffer");
        return false;
    }
    for (;;) {
        if (*terminate && buffer->empty())
            return true;
        while (buffer->empty()) {
            if (*terminate)
                return true;
            // Nothing signals a new frame, so this polls and gives up the processor between looks.
            std::this_thread::yield();
        }
        // Taking the frame out lets the producer decode the next one while
        // the stages work. It fails only when the producer took it back.
        auto frame = std::make_shared<cv::Mat>();
        if (!buffer->takeFront(*frame))
            continue;
        tray->put(name, frame);

        runGroups();
        // Reached only when no stage threw, so a frame that failed is not counted.
        ++runCounters().frames_done;
    }
}

void Pipeline::runGroups()
{
    // A false result leaves the inner loop only: with {A}, {B, C}, {D}, false from B skips C, yet
    // D still runs.
    for (const auto& group : groups)
        for (const auto& stage : group) {
            // Set before execute() so that an exception, which skips the reset at the end, leaves
            // it naming the stage that failed.
            running_stage = stage.get();
            if (!observer) {
                if (!stage->execute(tray))
                    break;
                continue;
            }
            observer->beforeStage(*stage);
            // Held so that the observer hears the result before the group ends; a stage that
            // throws gets beforeStage without afterStage.
            const bool go_on = stage->execute(tray);
            observer->afterStage(*stage, go_on);
            if (!go_on)
                break;
        }
    running_stage = nullptr;
}

} // namespace pipeline
