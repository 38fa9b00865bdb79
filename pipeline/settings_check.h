#pragma once

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/pipeline.h"
#include "pipeline/stage_registry.h"

namespace pipeline {

// Checks of a settings file that the stages can read but that probably does
// not say what was meant: each returns the warning lines to print, empty
// when all is well. A member or key that nothing reads hides a misspelling
// (a trace file never written, say), so each is named with the known name
// closest to it.

// Before the stages are built: members that name no stage, and members
// given twice (only the first is read).
std::vector<std::string> unknownMemberWarnings(const std::string& settings_file,
                                               const boost::property_tree::ptree& settings,
                                               const StageRegistry& registry);

// Once they are built: in each member the pipeline's stages read, the keys
// none of them looked up and the keys given twice; then what the stages
// noted of their settings.
std::vector<std::string> unreadKeyWarnings(const std::string& settings_file,
                                           const boost::property_tree::ptree& settings,
                                           const Pipeline& pipeline);

} // namespace pipeline
