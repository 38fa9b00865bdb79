#pragma once

#include <string>

#include "pipeline/pipeline.h"

namespace pipeline {

// The first slot that a stage reads as one type while the run loop (which
// fills `frame_slot` with each frame) or a stage writes it as another, in
// words naming both stages, the slot with its keys, and both types; empty
// when every reader gets the type it declares. A writer before the reader
// is named first, as its value is the one the reader meets on the first
// frame; a later one (or the reader itself) hands it over on the next.
std::string slotTypeClash(const Pipeline& pipeline, const std::string& frame_slot);

} // namespace pipeline
