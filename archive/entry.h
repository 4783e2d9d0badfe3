// Writing one entry: create the output file, then copy (stored) or inflate.
#pragma once
#include "platform/w16types.h"

// A plain stored entry of a single archive is copied in blocks of this size: one read and
// one write each, each checksummed, counted and followed by a message pump in the sink.
constexpr LONG StoredCopyBlock = 512 * 1024;

// The file is made without a name (dos_createunnamed) and stays open in `outFile` for the
// caller to check, finish and commit (dos_commitfile) or discard (_lclose); a test or a listing
// makes none (`outFile` -1).
int16_t ExtractEntry(const char* path, int16_t archive, int64_t dataOffset, uint16_t method,
                     int64_t compressedSize, int64_t uncompressedSize, int16_t encrypted);
