/*
 * Implements what all stages share: running one frame with counting and error reporting, and
 * recording the slots and notes of the constructor. Those records and counts are what the checks
 * before and after a run read.
 */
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
    // Counted before process(), so a frame that throws or returns false is offered but not
    // completed.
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

std::string Stage::noteSlot(const StageSettings& config, const SlotDeclaration& declaration)
{
    const bool named_by_key = !declaration.key.empty();
    // The slot name comes from the settings when the contract gives a key, else from the contract
    // itself.
    std::string slot = named_by_key ? config.text(declaration.key) : declaration.fixed_slot;
    const SlotUse use{declaration.key, slot, declaration.use == SlotDeclaration::Use::optional_read,
                      declaration.type};
    if (declaration.use == SlotDeclaration::Use::write)
        writes.push_back(use);
    else
        reads.push_back(use);
    return slot;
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
