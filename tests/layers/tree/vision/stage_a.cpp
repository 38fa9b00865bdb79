#include "stage_a.h"
#include "pipeline/stage.h"
