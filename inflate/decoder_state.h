// The state of one entry's inflate run, created and released by InflateEntry.
#pragma once
#include <cstdint>

#include "inflate/fast_tables.h"

// History and output buffer: deflate's distances reach 32 KiB back, Deflate64's 64 KiB.
constexpr uint32_t DeflateWindowSize = 32768;
constexpr uint32_t Deflate64WindowSize = 65536;
constexpr int MaxMatchLength = 258;  // deflate's longest; Deflate64's symbol 285 reaches 65538

struct InflateState {
    uint32_t windowPos;   // next free window position, 0..windowSize; bytes before it not written
    uint32_t bitBuffer;   // bits received and not consumed; bit 0 is the next bit of the stream
    uint32_t bitCount;    // valid bits in bitBuffer, below 24 (refills stop within a byte of the
                          // 16 bits a read needs at most); the bits above them are 0
    uint16_t byteCell;    // where the input source delivers each byte
    bool deflate64;       // method 9: the wider window, length symbol 285, distances 30 and 31
    uint8_t* window;      // windowSize bytes, not initialised
    uint32_t windowSize;  // DeflateWindowSize or Deflate64WindowSize
    uint64_t outputPos;   // output-file offset of the next flush: the bytes written so far
    // The fast path's tables of the current block, made from the same lengths as its trees;
    // the fixed ones stay from one fixed block to the next.
    uint8_t fastTables;  // FastTablesNone, FastTablesFixed or FastTablesDynamic
    uint32_t fastLength[FastLengthEntries];
    uint32_t fastDistance[FastDistanceEntries];
};

enum : uint8_t { FastTablesNone, FastTablesFixed, FastTablesDynamic };

// Writes the window's first count bytes at outputPos and advances it. 0 when every byte was
// written; 3 when the write failed or fell short (a full disk), which ends the entry.
int FlushWindow(InflateState* s, uint32_t count);
