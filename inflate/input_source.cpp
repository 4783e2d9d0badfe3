#include "inflate/input_source.h"

#include "archive/ahead.h"
#include "volumes/cipher.h"
#include "volumes/volume.h"

namespace {

// The next chunk into inBuffer, deciphered: at most the entry's bytes not yet read (every
// chunk before was taken whole), so that a small entry costs a small read and one that ends
// the file no read at its end. False when the read failed; the next request tries again,
// inIndex staying as it was.
bool ReadChunk() {
    const int64_t left = sfx.inLimit - sfx.inTotal;  // above 0: asked for within the entry
    const int want = left < InputBufferSize ? static_cast<int>(left) : InputBufferSize;
    sfx.inFill = sfx.decodingAhead
                     ? static_cast<int16_t>(ReadAheadChunk(sfx.inBuffer, want))
                     : ReadWithVolumeSwitch(sfx.inBuffer, static_cast<uint16_t>(want));
    if (sfx.inFill <= 0) return false;
    sfx.inIndex = 0;
    if (sfx.continuationSize != 0) {
        // The read moved into the next volume, which names the entry's real size.
        sfx.inLimit = sfx.continuationSize;
        sfx.tailSize = sfx.continuationSize - sfx.inTotal;
        sfx.continuationSize = 0;
    }
    if (sfx.encrypted) {
        // Only the entry's own bytes; the first one always, since a byte request delivers it
        // even when the new limit is already reached.
        int64_t left = sfx.inLimit - sfx.inTotal;
        int count = left < 1 ? 1 : left < sfx.inFill ? static_cast<int>(left) : sfx.inFill;
        DecipherInput(sfx.inBuffer, count);
    }
    return true;
}

}  // namespace

int16_t RefillInputByte(uint16_t* byteCell) {
    if (sfx.inTotal >= sfx.inLimit + InputPadBytes) return 0;
    if (sfx.inTotal >= sfx.inLimit) {
        sfx.inTotal++;
        *byteCell = 0;
        return 8;
    }
    if (sfx.inIndex >= sfx.inFill && !ReadChunk()) return 0;
    *byteCell = sfx.inBuffer[sfx.inIndex++];
    sfx.inTotal++;
    return 8;
}

int64_t TakeInputRun(const uint8_t** data) {
    if (sfx.inTotal >= sfx.inLimit) return 0;
    if (sfx.inIndex >= sfx.inFill && !ReadChunk()) return 0;
    int64_t n = BufferedInputBytes();
    *data = sfx.inBuffer + sfx.inIndex;
    sfx.inIndex = static_cast<int16_t>(sfx.inIndex + n);
    sfx.inTotal += n;
    return n;
}

bool ReadEntryTail(uint8_t* dest, int count) {
    if (sfx.inLimit == SizeUnknown) return false;
    // Trailing zero bytes count in inTotal but come from no chunk; the chunk in the buffer
    // begins at this offset of the entry, and the archive is read up to its end.
    int64_t delivered = sfx.inTotal < sfx.inLimit ? sfx.inTotal : sfx.inLimit;
    int64_t chunkStart = delivered - sfx.inIndex;
    int64_t readTo = chunkStart + (sfx.inFill > 0 ? sfx.inFill : 0);
    for (int got = 0; got < count;) {
        int64_t want = sfx.inLimit + got;
        if (want < readTo) {
            dest[got++] = sfx.inBuffer[want - chunkStart];
            continue;
        }
        sfx.inFill = ReadWithVolumeSwitch(sfx.inBuffer, InputBufferSize);
        if (sfx.inFill <= 0) return false;
        sfx.inIndex = 0;
        chunkStart = readTo;
        readTo += sfx.inFill;
        if (sfx.continuationSize != 0) {
            sfx.inLimit = sfx.continuationSize;
            sfx.tailSize = sfx.continuationSize - chunkStart;
            sfx.continuationSize = 0;
        }
        if (sfx.encrypted && chunkStart < sfx.inLimit) {
            int64_t left = sfx.inLimit - chunkStart;
            DecipherInput(sfx.inBuffer, left < sfx.inFill ? static_cast<long>(left) : sfx.inFill);
        }
    }
    sfx.inTotal = sfx.inLimit + count;
    return true;
}
