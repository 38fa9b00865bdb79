/*
 * Maps each stage name to a creator for its class, so that a stage can be built from a name alone.
 */
#include "pipeline/stage_registry.h"

#include "vision/class_region_stage.h"
#include "vision/gradient_image_stage.h"
#include "vision/greyscale_convert_stage.h"
#include "vision/image_equalisation_stage.h"
#include "vision/image_histogram_stage.h"
#include "vision/normalise_image_stage.h"
#include "vision/process_tracks_stage.h"
#include "vision/resize_image_stage.h"
#include "vision/smooth_image_stage.h"
#include "vision/track_features_stage.h"
#include "vision/write_tags_stage.h"

namespace pipeline {

// Each class listed needs a constructor taking name, settings and tray, as StageCreator calls it.
// The map sorts by name, so the order here has no effect on iteration, and of two entries with the
// same name only the first would be kept.
const StageRegistry stage_registry = {
    registryEntry<vision::GreyscaleConvertStage>("GreyscaleConvertStage"),
    registryEntry<vision::ResizeImageStage>("ResizeImageStage"),
    registryEntry<vision::NormaliseImageStage>("NormaliseImageStage"),
    registryEntry<vision::GradientImageStage>("GradientImageStage"),
    registryEntry<vision::ImageHistogramStage>("ImageHistogramStage"),
    registryEntry<vision::TrackFeaturesStage>("TrackFeaturesStage"),
    registryEntry<vision::ProcessTracksStage>("ProcessTracksStage"),
    registryEntry<vision::ImageEqualisationStage>("ImageEqualisationStage"),
    registryEntry<vision::SmoothImageStage>("SmoothImageStage"),
    registryEntry<vision::WriteTagsStage>("WriteTagsStage"),
    registryEntry<vision::ClassRegionStage>("ClassRegionStage"),
};

} // namespace pipeline
