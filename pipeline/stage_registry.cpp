#include "pipeline/stage_registry.h"

#include "vision/greyscale_convert_stage.h"

namespace pipeline {

const StageRegistry stage_registry = {
    registryEntry<vision::GreyscaleConvertStage>("GreyscaleConvertStage"),
};

} // namespace pipeline
