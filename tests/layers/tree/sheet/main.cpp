#include "io/frames.h"
#include "sheet/sheet.h"
