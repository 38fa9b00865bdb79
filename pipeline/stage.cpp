#include "pipeline/stage.h"

#include <exception>

#include "base/messages.h"
#include "pipeline/settings.h"

namespace pipeline {

Stage::Stage(std::string name,
             const std::shared_ptr<boost::property_tree::ptree>& /*settings*/,
             std::shared_ptr<Tray> tray)
    : tray(std::move(tray)), name(std::move(name))
{
}

Stage::~Stage() = default;

bool Stage::execute(const std::shared_ptr<Tray>& tray)
{
    ++offered;
    try {
        const bool done = process(tray);
        if (done)
            ++completed;
        return done;
    } catch (const FrameRefused&) {
        throw;
    } catch (const std::exception& error) {
        base::printMessage(std::string(error.what()) + "\n\nError: Pipeline stage " + name +
                           " has exited prematurely. Stopping pipeline.");
        throw;
    }
}

void Stage::setTray(const std::shared_ptr<Tray>& tray)
{
    this->tray = tray;
}

std::shared_ptr<Tray> Stage::getTray()
{
    return tray;
}

std::string Stage::readSlot(const StageSettings& config, const std::string& key)
{
    std::string slot = config.text(key);
    reads.push_back({key, slot});
    return slot;
}

std::string Stage::readOptionalSlot(const StageSettings& config, const std::string& key)
{
    std::string slot = config.text(key);
    reads.push_back({key, slot, true});
    return slot;
}

std::string Stage::writeSlot(const StageSettings& config, const std::string& key)
{
    std::string slot = config.text(key);
    noteWrittenSlot(key, slot);
    return slot;
}

void Stage::noteWrittenSlot(const std::string& key, const std::string& slot)
{
    writes.push_back({key, slot});
}

void Stage::noteSetting(const std::string& key, const std::string& text)
{
    notes.push_back({key, text});
}

bool Stage::process(const std::shared_ptr<Tray>& /*tray*/)
{
    return true;
}

} // namespace pipeline
