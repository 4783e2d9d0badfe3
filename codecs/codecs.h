// The methods whose decoders come from their own libraries: bzip2 (12, libbz2), LZMA (14,
// liblzma), Zstandard (93, libzstd) and XZ (95, liblzma). Each decoder reads the entry's
// bytes through the input source (TakeInputRun), so that deciphering, the volume switch and
// the input limit are those of deflate, and writes through WriteOutput in pieces of at most
// 32 KiB, polling the cancel flag after each. 1 when the stream ended where its format says
// it ends, 0 for damaged data, a failed write or a cancel; 0 with `memoryRefused` set when
// the stream asks for more history than HistoryAllowed gives it, or memory ran out.
#pragma once
#include "platform/w16types.h"

constexpr uint16_t MethodBzip2 = 12;
constexpr uint16_t MethodLzma = 14;
constexpr uint16_t MethodZstd = 93;
constexpr uint16_t MethodXz = 95;

int16_t DecodeBzip2Entry();
int16_t DecodeLzmaEntry();
int16_t DecodeZstdEntry();
int16_t DecodeXzEntry();
