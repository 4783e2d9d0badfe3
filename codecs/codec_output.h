// The output buffer the library decoders fill, and its flush through the sink.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t CodecOutputSize = 32768;  // the most one write of the sink takes
extern uint8_t codecOutput[CodecOutputSize];

// Writes codecOutput's first count bytes at *offset of the output file and advances it. False
// when the write failed or fell short, or the user has cancelled (the sink pumps messages).
bool FlushCodecOutput(size_t count, int64_t* offset);
