// Writing one entry: create the output file, then copy (stored) or inflate.
#pragma once
#include "platform/w16types.h"

int16_t ExtractEntry(const char* path, int16_t archive, int64_t dataOffset, uint16_t method,
                     int64_t compressedSize, int64_t uncompressedSize, int16_t encrypted);
