// The inflate decoder of one entry: blocks until the last one, the window flushed through
// the output sink.
#include "inflate/inflate.h"

#include "archive/sink.h"
#include "archive/state.h"
#include "inflate/blocks.h"
#include "inflate/decoder_heap.h"

int FlushWindow(InflateState* s, uint32_t count) {
    LONG written =
        WriteOutput(s->window, static_cast<int64_t>(s->outputPos), static_cast<LONG>(count));
    s->outputPos += count;
    return written == static_cast<LONG>(count) ? BlockOk : BlockStopped;
}

int16_t InflateEntry() {
    InflateState* s = static_cast<InflateState*>(AllocateDecoderBlock(sizeof(InflateState)));
    if (!s) return 0;
    s->window = static_cast<uint8_t*>(AllocateDecoderBlock(WindowSize));
    if (!s->window) {
        ReleaseDecoderBlock(s);
        return 0;
    }
    s->outputPos = 0;
    s->windowPos = 0;
    s->bitCount = 0;
    s->bitBuffer = 0;
    s->byteCell = 0;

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
