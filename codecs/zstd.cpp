// Zstandard (method 93) through libzstd: the entry is one or more frames.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_DCtx_setMaxWindowSize: the stub links libzstd.a
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

#include "archive/state.h"
#include "codecs/codec_output.h"
#include "codecs/codecs.h"
#include "codecs/history_limit.h"
#include "inflate/input_source.h"

namespace {

constexpr uint32_t FrameMagic = 0xFD2FB528;
constexpr uint32_t SkippableMagic = 0x184D2A50;  // the low four bits are free

// Whether another frame follows the one just ended, from the next four bytes of the input,
// which may begin in the next run. Those bytes go to *lead and *in points at them; the rest
// of a run taken for them waits in *rest.
bool FrameFollows(ZSTD_inBuffer* in, ZSTD_inBuffer* rest, uint8_t* lead, bool* inputEnded) {
    size_t have = 0;
    while (have < 4) {
        if (in->pos == in->size) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            if (n == 0) {
                *inputEnded = true;
                break;
            }
            *in = {data, static_cast<size_t>(n), 0};
        }
        size_t take = std::min(4 - have, in->size - in->pos);
        memcpy(lead + have, static_cast<const uint8_t*>(in->src) + in->pos, take);
        in->pos += take;
        have += take;
    }
    *rest = *in;
    *in = {lead, have, 0};
    uint32_t magic =
        have < 4 ? 0 : lead[0] | lead[1] << 8 | lead[2] << 16 | uint32_t{lead[3]} << 24;
    return magic == FrameMagic || (magic & ~uint32_t{0xF}) == SkippableMagic;
}

// The largest window a frame of the entry may have, within what libzstd can be told.
size_t WindowAllowed() {
    constexpr uint64_t Least = uint64_t{1} << ZSTD_WINDOWLOG_MIN;
    constexpr uint64_t Most = uint64_t{1} << ZSTD_WINDOWLOG_MAX;
    return static_cast<size_t>(std::clamp(HistoryAllowed(), Least, Most));
}

// A frame refused for its window, or whose window could not be allocated: a retry would ask
// for the same, and the data is not known to be damaged.
bool MemoryFault(size_t r) {
    return ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge ||
           ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation;
}

}  // namespace

int16_t DecodeZstdEntry() {
    ZSTD_DStream* z = ZSTD_createDStream();
    if (!z) {
        sfx.memoryRefused = 1;
        return 0;
    }
    ZSTD_DCtx_setMaxWindowSize(z, WindowAllowed());
    ZSTD_inBuffer in{nullptr, 0, 0}, rest{nullptr, 0, 0};
    uint8_t lead[4];
    int64_t offset = 0;
    // frameDone: the last frame is complete and wholly written. A call that then finds no
    // input waits for another frame and says so, which leaves it set.
    bool inputEnded = false, frameDone = false, ok = false;
    while (true) {
        if (in.pos == in.size && rest.pos < rest.size) {
            in = rest;
            rest = {nullptr, 0, 0};
        } else if (in.pos == in.size && !inputEnded) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            inputEnded = n == 0;
            in = {data, static_cast<size_t>(n), 0};
        }
        ZSTD_outBuffer out{codecOutput, CodecOutputSize, 0};
        size_t taken = in.pos;
        size_t r = ZSTD_decompressStream(z, &out, &in);
        if (ZSTD_isError(r) && MemoryFault(r)) sfx.memoryRefused = 1;
        if (ZSTD_isError(r) || !FlushCodecOutput(out.pos, &offset)) break;
        if (r == 0)
            frameDone = true;
        else if (in.pos != taken || out.pos != 0)
            frameDone = false;
        // Without its size the entry ends with a frame that no other follows: behind it come
        // a data descriptor or the next local header.
        if (r == 0 && sfx.inLimit == SizeUnknown && !FrameFollows(&in, &rest, lead, &inputEnded)) {
            ok = true;
            break;
        }
        // The entry ends with its input, after the end of a frame.
        if (inputEnded && out.pos == 0) {
            ok = frameDone;
            break;
        }
    }
    ZSTD_freeDStream(z);
    return ok ? 1 : 0;
}
