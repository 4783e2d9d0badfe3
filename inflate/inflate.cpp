// The inflate decoder of one entry: blocks until the last one, the window flushed through
// the output sink.
#include "inflate/inflate.h"

#include <cstring>

#include "archive/sink.h"
#include "archive/state.h"
#include "inflate/blocks.h"
#include "inflate/decoder_heap.h"

namespace {

// Writes the count bytes at flushedPos (at most a piece: a write's count is 16 bits).
int FlushBytes(InflateState* s, uint32_t count) {
    LONG written = WriteOutput(s->window + s->flushedPos, static_cast<int64_t>(s->outputPos),
                               static_cast<LONG>(count));
    s->outputPos += count;
    s->flushedPos += count;
    return written == static_cast<LONG>(count) ? BlockOk : BlockStopped;
}

// Every whole piece; a write pumps messages, so a cancel stops before the next piece.
int FlushPieces(InflateState* s) {
    while (s->windowPos - s->flushedPos >= FlushPiece) {
        if (FlushBytes(s, FlushPiece) != BlockOk || sfx.cancelRequested) return BlockStopped;
    }
    return BlockOk;
}

}  // namespace

int MakeRoom(InflateState* s) {
    if (FlushPieces(s) != BlockOk) return BlockStopped;
    if (s->windowPos > s->bufferSize - FastRoom) {
        // Less than a piece is unwritten, so the window's bytes hold all of it.
        uint32_t drop = s->windowPos - s->windowSize;
        memmove(s->window, s->window + drop, s->windowSize);
        s->windowPos -= drop;
        s->flushedPos -= drop;
    }
    return BlockOk;
}

int16_t InflateEntry(bool deflate64) {
    // Memory the host would not give: the entry is not known to be damaged.
    InflateState* s = static_cast<InflateState*>(AllocateDecoderBlock(sizeof(InflateState)));
    if (!s) {
        sfx.memoryRefused = 1;
        return 0;
    }
    s->deflate64 = deflate64;
    s->windowSize = deflate64 ? Deflate64WindowSize : DeflateWindowSize;
    s->bufferSize = s->windowSize + BufferRoom;
    s->window = static_cast<uint8_t*>(AllocateDecoderBlock(s->bufferSize));
    if (!s->window) {
        ReleaseDecoderBlock(s);
        sfx.memoryRefused = 1;
        return 0;
    }
    s->outputPos = 0;
    s->windowPos = 0;
    s->flushedPos = 0;
    s->bitCount = 0;
    s->bitBuffer = 0;
    s->byteCell = 0;
    s->fastTables = FastTablesNone;

    int16_t result = 0;
    while (true) {
        uint32_t last = 0;
        if (DecodeBlock(s, &last) != BlockOk || sfx.cancelRequested) break;
        if (last) {
            // The zero bytes behind the entry are there for look-ahead only: a last block
            // that ended among them was cut short (zero bits end a fixed block).
            int64_t usedBits = sfx.inTotal * 8 - s->bitCount;
            if ((usedBits + 7) / 8 > sfx.inLimit) break;
            // The bytes not yet written, the last piece even when empty; a failed write fails
            // the entry.
            if (FlushPieces(s) == BlockOk && FlushBytes(s, s->windowPos - s->flushedPos) == BlockOk)
                result = 1;
            break;
        }
    }
    ReleaseDecoderBlock(s->window);
    ReleaseDecoderBlock(s);
    return result;
}
