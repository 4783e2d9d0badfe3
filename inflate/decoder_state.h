// The state of one entry's inflate run, created and released by InflateEntry.
#pragma once
#include <cstdint>

constexpr uint32_t WindowSize = 32768;  // history and output buffer
constexpr int MaxMatchLength = 258;

struct InflateState {
    uint32_t windowPos;  // next free window position, 0..32768; bytes before it are not yet written
    uint32_t bitBuffer;  // bits received and not consumed; bit 0 is the next bit of the stream
    uint32_t bitCount;   // valid bits in bitBuffer, below 24 (refills stop within a byte of the
                         // 16 bits a read needs at most); the bits above them are 0
    uint16_t byteCell;   // where the input source delivers each byte
    uint8_t* window;     // WindowSize bytes, not initialised
    uint64_t outputPos;  // output-file offset of the next flush: the bytes written so far
};

// Writes the window's first count bytes at outputPos and advances it. 0 when every byte was
// written; 3 when the write failed or fell short (a full disk), which ends the entry.
int FlushWindow(InflateState* s, uint32_t count);
