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
    bool inputEnded = false, ok = false;
    size_t r = 0;
    while (true) {
        if (in.pos == in.size && !inputEnded) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            inputEnded = n == 0;
            in = {data, static_cast<size_t>(n), 0};
        }
        ZSTD_outBuffer out{codecOutput, CodecOutputSize, 0};
        r = ZSTD_decompressStream(z, &out, &in);
        if (ZSTD_isError(r) || !FlushCodecOutput(out.pos, &offset)) break;
        // 0: a frame is complete and wholly written; the entry ends with its input.
        if (inputEnded && out.pos == 0) {
            ok = r == 0;
            break;
        }
    }
    ZSTD_freeDStream(z);
    return ok ? 1 : 0;
}
