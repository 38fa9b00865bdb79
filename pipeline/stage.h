#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/tray.h"

namespace pipeline {

// Base of every processing stage. A stage is built once from its name (which
// is also its member in the settings tree) and then run once per frame.
class Stage {
public:
    Stage(std::string name,
          const std::shared_ptr<boost::property_tree::ptree>& settings,
          std::shared_ptr<Tray> tray);
    virtual ~Stage();

    // Runs process(); a standard exception is reported on standard output and
    // passed on, anything else passes through untouched.
    virtual bool execute(const std::shared_ptr<Tray>& tray);

    virtual void setTray(const std::shared_ptr<Tray>& tray);
    virtual std::shared_ptr<Tray> getTray();

    // One frame's work on the pipeline's tray. False ends the stage's group
    // for this frame.
    virtual bool process(const std::shared_ptr<Tray>& tray);

    // The name the pipeline file lists the stage under.
    const std::string& stageName() const { return name; }

protected:
    std::shared_ptr<Tray> tray;
    std::string name;
};

} // namespace pipeline
