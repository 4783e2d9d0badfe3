// The inflate decoder of one entry: blocks until the last one, the window flushed through
// the output sink.
#include "inflate/inflate.h"

#include "archive/sink.h"
#include "archive/state.h"
#include "inflate/blocks.h"
#include "inflate/decoder_heap.h"

int FlushWindow(InflateState* s, uint32_t count) {
    // The sink writes at most 32 KiB at a time (a write's count is 16 bits), so Deflate64's
    // window goes in two pieces. An empty flush still reaches the sink.
    uint32_t done = 0;
    do {
        uint32_t piece = count - done < DeflateWindowSize ? count - done : DeflateWindowSize;
        LONG written = WriteOutput(s->window + done, static_cast<int64_t>(s->outputPos),
                                   static_cast<LONG>(piece));
        s->outputPos += piece;
        done += piece;
        if (written != static_cast<LONG>(piece)) return BlockStopped;
    } while (done < count);
    return BlockOk;
}

int16_t InflateEntry(bool deflate64) {
    InflateState* s = static_cast<InflateState*>(AllocateDecoderBlock(sizeof(InflateState)));
    if (!s) return 0;
    s->deflate64 = deflate64;
    s->windowSize = deflate64 ? Deflate64WindowSize : DeflateWindowSize;
    s->window = static_cast<uint8_t*>(AllocateDecoderBlock(s->windowSize));
    if (!s->window) {
        ReleaseDecoderBlock(s);
        return 0;
    }
    s->outputPos = 0;
    s->windowPos = 0;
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
            // The bytes still in the window; a failed write fails the entry.
            result = FlushWindow(s, s->windowPos) == BlockOk ? 1 : 0;
            break;
        }
    }
    ReleaseDecoderBlock(s->window);
    ReleaseDecoderBlock(s);
    return result;
}
