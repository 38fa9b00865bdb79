#pragma once

#include <string>

namespace scenes {

// The pipeline and settings detect runs without --pipeline and --settings:
// the bytes of examples/feature-classes.xml and .json, built into the
// program from those files (cmake/embed_files.cmake).
const std::string& builtInPipeline();
const std::string& builtInSettings();

} // namespace scenes
