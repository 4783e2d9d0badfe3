// The byte source of the inflate decoder: the entry's compressed bytes in chunks of up to
// InputBufferSize bytes through ReadWithVolumeSwitch, none past the entry's end when its size is
// known, deciphered when the entry is encrypted, then ten zero bytes.
//
// A chunk is deciphered in place right after it is read, over the bytes that belong to the
// entry, in stream order and with the per-byte rule of the cipher; every byte the source
// hands out from `inBuffer` is therefore plain, and the decoder may take whole words of it.
#pragma once
#include <cstdint>

#include "archive/state.h"

constexpr int InputPadBytes = 10;  // zero bytes delivered behind the entry's last byte

// The slow path: the limit, the trailing zero bytes, and the refill with its volume switch.
int16_t RefillInputByte(uint16_t* byteCell);

// For the decoders of the other methods, which take bytes in runs: the entry's next bytes in
// inBuffer (*data), as many as the chunk holds, taken as delivered. 0 at the entry's end, or
// when a read failed.
int64_t TakeInputRun(const uint8_t** data);

// The count bytes that follow the entry's inLimit bytes (an AES entry's authentication code),
// after the decoder or the stored copy is done with it, in the same chunks and with the same
// volume switch. Bytes of the entry not yet read are read (and deciphered) on the way, so the
// cipher has seen every one of them. False when the archive ends first or the size is not
// known.
bool ReadEntryTail(uint8_t* dest, int count);

// Stores the next byte in *byteCell and returns 8, or returns 0 when the source has nothing
// more (the trailing zero bytes are used up, or the read failed).
inline int16_t NextInputByte(uint16_t* byteCell) {
    if (sfx.inTotal < sfx.inLimit && sfx.inIndex < sfx.inFill) {
        *byteCell = sfx.inBuffer[sfx.inIndex++];
        sfx.inTotal++;
        return 8;
    }
    return RefillInputByte(byteCell);
}

// Bytes of the current chunk that may be taken at once: in the buffer and within the limit.
inline LONG BufferedInputBytes() {
    int64_t inChunk = sfx.inFill - sfx.inIndex;
    int64_t inEntry = sfx.inLimit - sfx.inTotal;
    int64_t n = inChunk < inEntry ? inChunk : inEntry;
    return n > 0 ? static_cast<LONG>(n) : 0;
}
