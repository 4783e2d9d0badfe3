// The state of one entry's inflate run, created and released by InflateEntry.
#pragma once
#include <cstdint>

#include "inflate/fast_tables.h"

// History: deflate's distances reach 32 KiB back, Deflate64's 64 KiB.
constexpr uint32_t DeflateWindowSize = 32768;
constexpr uint32_t Deflate64WindowSize = 65536;
constexpr int MaxMatchLength = 258;  // deflate's longest; Deflate64's symbol 285 reaches 65538

// The output buffer is linear: the history, then room for new bytes. When the room runs out,
// the last window's worth of bytes moves down to the buffer's start, so a match's source never
// wraps and a copy may run past its end into bytes not yet written. The sink gets the output in
// pieces of FlushPiece bytes, each as soon as it is complete (the last one may be shorter).
constexpr uint32_t FlushPiece = 32768;
constexpr uint32_t BufferRoom = 3 * FlushPiece;  // beyond the window
// Kept free behind the output position for a round of the fast path: a match of 258 bytes
// and the words its copy writes past its end.
constexpr uint32_t FastRoom = MaxMatchLength + 32;

struct InflateState {
    uint32_t windowPos;   // next free buffer position; the bytes before it are the output's
                          // last windowPos bytes
    uint32_t flushedPos;  // the bytes before it went to the sink; at most windowPos
    uint32_t bitBuffer;   // bits received and not consumed; bit 0 is the next bit of the stream
    uint32_t bitCount;    // valid bits in bitBuffer, below 24 (refills stop within a byte of the
                          // 16 bits a read needs at most); the bits above them are 0
    uint16_t byteCell;    // where the input source delivers each byte
    bool deflate64;       // method 9: the wider window, length symbol 285, distances 30 and 31
    uint8_t* window;      // bufferSize bytes, not initialised
    uint32_t windowSize;  // DeflateWindowSize or Deflate64WindowSize
    uint32_t bufferSize;  // windowSize + BufferRoom
    uint64_t outputPos;   // output-file offset of the next flush: the bytes written so far
    // The tables of the current block's codes; the fixed ones stay from one fixed block to the
    // next.
    uint8_t fastTables;  // FastTablesNone, FastTablesFixed or FastTablesDynamic
    uint32_t fastLength[FastLengthEntries];
    uint32_t fastDistance[FastDistanceEntries];
};

enum : uint8_t { FastTablesNone, FastTablesFixed, FastTablesDynamic };

// True when a whole piece waits for the sink or the room behind windowPos is below FastRoom.
inline bool NeedsRoom(const InflateState* s) {
    return s->windowPos - s->flushedPos >= FlushPiece || s->windowPos > s->bufferSize - FastRoom;
}

// Bytes that may be written at windowPos: up to the end of the piece, so that it goes to the
// sink when complete, and of the buffer. At least 1 while NeedsRoom is false.
inline uint32_t RoomInPiece(const InflateState* s) {
    uint32_t piece = s->flushedPos + FlushPiece - s->windowPos;
    uint32_t buffer = s->bufferSize - s->windowPos;
    return piece < buffer ? piece : buffer;
}

// Hands every whole piece to the sink, then moves the history down when the room is short.
// Afterwards NeedsRoom is false. 0, or 3 when a write failed or fell short (a full disk) or a
// cancel came during a write; either ends the entry.
int MakeRoom(InflateState* s);
