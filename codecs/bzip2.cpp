// bzip2 (method 12) through libbz2.
#include <bzlib.h>

#include "archive/state.h"
#include "codecs/codec_output.h"
#include "codecs/codecs.h"
#include "inflate/input_source.h"

int16_t DecodeBzip2Entry() {
    bz_stream z{};
    // The state, then each block's (up to 3.6 MB for 900k blocks) is allocated by the library:
    // memory it could not have leaves the data undecided, not damaged.
    if (int r = BZ2_bzDecompressInit(&z, 0, 0); r != BZ_OK) {
        if (r == BZ_MEM_ERROR) sfx.memoryRefused = 1;
        return 0;
    }
    int64_t offset = 0;
    bool inputEnded = false;
    int r;
    while (true) {
        if (z.avail_in == 0 && !inputEnded) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            inputEnded = n == 0;
            z.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
            z.avail_in = static_cast<unsigned>(n);
        }
        z.next_out = reinterpret_cast<char*>(codecOutput);
        z.avail_out = CodecOutputSize;
        r = BZ2_bzDecompress(&z);
        if (r == BZ_MEM_ERROR) sfx.memoryRefused = 1;
        size_t made = CodecOutputSize - z.avail_out;
        if ((r == BZ_OK || r == BZ_STREAM_END) && !FlushCodecOutput(made, &offset)) r = BZ_IO_ERROR;
        // The input ran out and the decoder can give nothing more: cut short.
        if (r != BZ_OK || (inputEnded && made == 0)) break;
    }
    BZ2_bzDecompressEnd(&z);
    return r == BZ_STREAM_END ? 1 : 0;
}
