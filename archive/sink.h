// The output sink of the inflate decoder, with progress accounting.
#pragma once
#include "platform/w16types.h"

LONG WriteOutput(const uint8_t* buffer, LONG offset, LONG count);  // count written
void AddProgress(LONG count);
// Per mille of done over whole in signed 32-bit arithmetic (the dividing form above 1000000).
LONG PerMille(LONG done, LONG whole);
