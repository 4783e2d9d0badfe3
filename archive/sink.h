// The output sink of the inflate decoder, with progress accounting.
#pragma once
#include "platform/w16types.h"

// count bytes for the output file at offset; the count written.
LONG WriteOutput(const uint8_t* buffer, int64_t offset, LONG count);
void AddProgress(LONG count);
// Per mille of done over whole in signed 32-bit arithmetic (the dividing form above 1000000).
LONG PerMille(int64_t done, int64_t whole);
