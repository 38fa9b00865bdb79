#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "pipeline/settings_override.h"
#include "pipeline/stage_registry.h"

namespace pipeline {

// A pipeline file or a settings file that a run cannot start with. The
// message names the file and, as far as they are known, the line, the
// stage's member and the key.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pipeline the two files describe, with each stage built from its
// settings, as a run starts: what `warn` is given (the names that name no
// stage, the slots no stage writes besides `frame_slot`, a slot whose
// stages' contracts clash over its type) comes in the order a run prints
// it. A pipeline left without any stage is refused: throws
// ConfigurationError. The overrides are set in the settings as read, and the
// stages are built from the result; one that names no stage of the pipeline
// or no key its stage reads, or whose value the stage refuses, is refused
// naming it (settings_override.h). What is said of the file's own members
// and keys is said of the file alone.
std::shared_ptr<Pipeline> configurePipeline(const std::string& pipeline_file, const std::string& settings_file,
                                            const StageRegistry& registry, const std::string& frame_slot,
                                            const std::function<void(const std::string&)>& warn,
                                            const std::vector<SettingOverride>& overrides = {});

} // namespace pipeline
