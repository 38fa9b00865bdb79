#include "pipeline/stage_registry.h"

#include "vision/greyscale_convert_stage.h"
#include "vision/process_tracks_stage.h"
#include "vision/track_features_stage.h"

namespace pipeline {

const StageRegistry stage_registry = {
    registryEntry<vision::GreyscaleConvertStage>("GreyscaleConvertStage"),
    registryEntry<vision::TrackFeaturesStage>("TrackFeaturesStage"),
    registryEntry<vision::ProcessTracksStage>("ProcessTracksStage"),
};

} // namespace pipeline
