#include "io/frames.h"

// Names its frames by the stage that takes them: the one include here that
// runs up a layer.
#include "pipeline/stage.h"
