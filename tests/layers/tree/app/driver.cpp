#include "base/words.h"
#include "vision/stage_a.h"
