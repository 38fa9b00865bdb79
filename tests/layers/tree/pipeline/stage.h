#pragma once

#include "io/frames.h"
