/*
 * Ties the stage classes of this folder to their names in one table that all callers share. Each
 * name is typed out beside its class, and the compiler does not check that the two agree.
 */
#include "vision/builtin_stages.h"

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

namespace vision {

// The table is built once, even if several threads make the first call together, and callers may
// keep the reference while the program runs. A new stage needs its header above and an entry here;
// changing an entry's string breaks pipeline files that use the old name.
const pipeline::StageRegistry& builtinStages()
{
    // Made on first use rather than before main, so that no other table
    // built before main can find it still empty.
    static const pipeline::StageRegistry stages = {
        pipeline::registryEntry<GreyscaleConvertStage>("GreyscaleConvertStage"),
        pipeline::registryEntry<ResizeImageStage>("ResizeImageStage"),
        pipeline::registryEntry<NormaliseImageStage>("NormaliseImageStage"),
        pipeline::registryEntry<GradientImageStage>("GradientImageStage"),
        pipeline::registryEntry<ImageHistogramStage>("ImageHistogramStage"),
        pipeline::registryEntry<TrackFeaturesStage>("TrackFeaturesStage"),
        pipeline::registryEntry<ProcessTracksStage>("ProcessTracksStage"),
        pipeline::registryEntry<ImageEqualisationStage>("ImageEqualisationStage"),
        pipeline::registryEntry<SmoothImageStage>("SmoothImageStage"),
        pipeline::registryEntry<WriteTagsStage>("WriteTagsStage"),
        pipeline::registryEntry<ClassRegionStage>("ClassRegionStage"),
    };
    return stages;
}

} // namespace vision
