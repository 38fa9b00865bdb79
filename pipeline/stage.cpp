#include "pipeline/stage.h"

#include <exception>

#include "pipeline/messages.h"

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
    try {
        return process(tray);
    } catch (const std::exception& error) {
        printMessage(std::string(error.what()) + "\n\nError: Pipeline stage " + name +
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

bool Stage::process(const std::shared_ptr<Tray>& /*tray*/)
{
    return true;
}

} // namespace pipeline
