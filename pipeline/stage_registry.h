#pragma once

#include <map>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/stage.h"

namespace pipeline {

class StageCreatorBase {
public:
    virtual ~StageCreatorBase() = default;
    virtual std::shared_ptr<Stage> create(std::string name,
                                          const std::shared_ptr<boost::property_tree::ptree>& settings,
                                          std::shared_ptr<Tray> tray) = 0;
};

template <typename T>
class StageCreator : public StageCreatorBase {
public:
    std::shared_ptr<Stage> create(std::string name,
                                  const std::shared_ptr<boost::property_tree::ptree>& settings,
                                  std::shared_ptr<Tray> tray) override
    {
        return std::make_shared<T>(name, settings, tray);
    }
};

// Stage name (as written in the pipeline file and the settings file) to the
// creator of that stage class. Exact, case-sensitive names.
using StageRegistry = std::map<std::string, std::shared_ptr<StageCreatorBase>>;

template <typename T>
StageRegistry::value_type registryEntry(const std::string& name)
{
    return {name, std::make_shared<StageCreator<T>>()};
}

} // namespace pipeline
