// Zstandard (method 93) through libzstd: the entry is one or more frames.
#include <zstd.h>

#include "codecs/codec_output.h"
#include "codecs/codecs.h"
#include "inflate/input_source.h"

int16_t DecodeZstdEntry() {
    ZSTD_DStream* z = ZSTD_createDStream();
    if (!z) return 0;
    ZSTD_inBuffer in{nullptr, 0, 0};
    int64_t offset = 0;
    // frameDone: the last frame is complete and wholly written. A call that then finds no
    // input waits for another frame and says so, which leaves it set.
    bool inputEnded = false, frameDone = false, ok = false;
    while (true) {
        if (in.pos == in.size && !inputEnded) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            inputEnded = n == 0;
            in = {data, static_cast<size_t>(n), 0};
        }
        ZSTD_outBuffer out{codecOutput, CodecOutputSize, 0};
        size_t taken = in.pos;
        size_t r = ZSTD_decompressStream(z, &out, &in);
        if (ZSTD_isError(r) || !FlushCodecOutput(out.pos, &offset)) break;
        if (r == 0)
            frameDone = true;
        else if (in.pos != taken || out.pos != 0)
            frameDone = false;
        // The entry ends with its input, after the end of a frame.
        if (inputEnded && out.pos == 0) {
            ok = frameDone;
            break;
        }
    }
    ZSTD_freeDStream(z);
    return ok ? 1 : 0;
}
