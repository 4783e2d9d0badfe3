// The stub's trailer behind its executable image.
#pragma once
#include "platform/w16types.h"

// The offset of the trailer magic in an open volume file, or 0 when it holds none. Moves the
// file position.
LONG FindTrailer(int16_t file);
