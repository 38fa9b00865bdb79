#include "../support/frame_files.h"
#include "io/frames.h"
