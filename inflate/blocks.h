// The block routines of the inflate decoder. Each returns 0 (ok), 1 (data error), 2 (invalid
// code lengths or block type 3) or 3 (cancel or a failed write of the stored block's
// bytes). The fixed and dynamic blocks report any stop of their symbols (a cancel or a
// failed write) as 1; the caller tells a cancel by `cancelRequested`.
#pragma once
#include <cstdint>

#include "inflate/decoder_state.h"
#include "inflate/fast_tables.h"
#include "inflate/huffman.h"

enum : int { BlockOk = 0, BlockDataError = 1, BlockBadLengths = 2, BlockStopped = 3 };

int DecodeBlock(InflateState* s, uint32_t* lastBlock);
int CopyStoredBlock(InflateState* s);
int DecodeFixedBlock(InflateState* s);
int DecodeDynamicBlock(InflateState* s);
// Decodes symbols through the block's tables up to the end of the block: 0 at the end-of-block
// symbol, 1 for an invalid code or a distance behind the entry's first byte, 3 for a cancel or
// a failed write.
int DecodeSymbols(InflateState* s);
