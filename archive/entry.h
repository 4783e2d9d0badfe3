// Writing one entry: create the output file, then copy (stored) or inflate.
#pragma once
#include "platform/w16types.h"

int16_t ExtractEntry(const char* path, int16_t archive, LONG dataOffset, uint16_t method,
                     LONG compressedSize, LONG uncompressedSize, int16_t encrypted);
