// Stand-in for the trailer search until the trailer reader exists: no file holds a trailer.
#include "archive/trailer.h"

LONG FindTrailer(int16_t) { return 0; }
