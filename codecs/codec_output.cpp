/*
 * Hands decoded bytes from one shared buffer to the sink, moving the caller's offset along.
 */
#include "codecs/codec_output.h"

#include "archive/sink.h"
#include "archive/state.h"

uint8_t codecOutput[CodecOutputSize];

bool FlushCodecOutput(size_t count, int64_t* offset) {
    // A call that made no output still reports a cancel.
    if (count == 0) return !sfx.cancelRequested;
    LONG written = WriteOutput(codecOutput, *offset, static_cast<LONG>(count));
    *offset += static_cast<int64_t>(count);
    return written == static_cast<LONG>(count) && !sfx.cancelRequested;
}
