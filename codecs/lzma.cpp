// LZMA (method 14) and XZ (method 95) through liblzma.
//
// An LZMA entry starts with the LZMA SDK's version (2 bytes), the size of the properties
// (16-bit, 5) and the properties: lc, lp and pb in one byte, then the dictionary size. The
// raw stream follows; general-purpose flag bit 1 says it ends with an end marker. Here the
// marker is accepted wherever the stream has one, and the uncompressed size, when the
// headers give it, ends a stream that has none. An XZ entry is one .xz stream.
#include <lzma.h>

#include <cstdlib>

#include "archive/state.h"
#include "codecs/codec_output.h"
#include "codecs/codecs.h"
#include "codecs/history_limit.h"
#include "inflate/input_source.h"

namespace {

constexpr int LzmaHeaderSize = 4;
constexpr int LzmaPropertiesSize = 5;
constexpr uint64_t XzDecoderState = 1 << 20;  // the decoder's own beside the dictionary

// A stream the decoder refused for its memory, or whose memory could not be had: a retry
// would ask for the same, and the data is not known to be damaged.
bool MemoryFault(lzma_ret r) { return r == LZMA_MEMLIMIT_ERROR || r == LZMA_MEM_ERROR; }

// Runs a prepared decoder over the rest of the entry; 1 at the stream's end.
int16_t RunDecoder(lzma_stream* z) {
    int64_t offset = 0;
    bool inputEnded = false;
    lzma_ret r;
    while (true) {
        if (z->avail_in == 0 && !inputEnded) {
            const uint8_t* data;
            int64_t n = TakeInputRun(&data);
            inputEnded = n == 0;
            z->next_in = data;
            z->avail_in = static_cast<size_t>(n);
        }
        z->next_out = codecOutput;
        z->avail_out = CodecOutputSize;
        r = lzma_code(z, inputEnded ? LZMA_FINISH : LZMA_RUN);
        size_t made = CodecOutputSize - z->avail_out;
        if ((r == LZMA_OK || r == LZMA_STREAM_END) && !FlushCodecOutput(made, &offset))
            r = LZMA_PROG_ERROR;
        if (r != LZMA_OK || (inputEnded && made == 0)) break;
    }
    lzma_end(z);
    if (MemoryFault(r)) sfx.memoryRefused = 1;
    return r == LZMA_STREAM_END ? 1 : 0;
}

// count bytes of the entry into dest; false when it ends first.
bool TakeBytes(uint8_t* dest, int count) {
    for (int got = 0; got < count;) {
        uint16_t cell;
        if (NextInputByte(&cell) == 0) return false;
        dest[got++] = static_cast<uint8_t>(cell);
    }
    return true;
}

}  // namespace

int16_t DecodeLzmaEntry() {
    uint8_t header[LzmaHeaderSize + LzmaPropertiesSize];
    if (!TakeBytes(header, sizeof header)) return 0;
    if ((header[2] | header[3] << 8) != LzmaPropertiesSize) return 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header + LzmaHeaderSize, LzmaPropertiesSize) !=
        LZMA_OK)
        return 0;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    uint64_t size = sfx.outputSizeKnown ? sfx.outputSize : UINT64_MAX;
    options->ext_size_low = static_cast<uint32_t>(size);
    options->ext_size_high = static_cast<uint32_t>(size >> 32);
    // No match reaches further back than the output's start, so a dictionary beyond the size
    // is never used; the decoder allocates all of it at once (up to 4 GiB by the properties).
    if (size < options->dict_size)
        options->dict_size =
            size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(size);
    // One the entry may not keep is refused before it is allocated.
    lzma_ret r = LZMA_MEMLIMIT_ERROR;
    lzma_stream z = LZMA_STREAM_INIT;
    if (options->dict_size <= HistoryAllowed()) r = lzma_raw_decoder(&z, filters);
    free(options);
    if (r == LZMA_OK) return RunDecoder(&z);
    if (MemoryFault(r)) sfx.memoryRefused = 1;
    return 0;
}

int16_t DecodeXzEntry() {
    // The dictionary is allocated at once, at the size a block header asks (up to 4 GiB), and
    // the stream decoder cannot be told to cut it: a block that asks for more than its entry
    // may keep is refused.
    uint64_t allowed = HistoryAllowed();
    uint64_t memlimit =
        allowed > UINT64_MAX - XzDecoderState ? UINT64_MAX : allowed + XzDecoderState;
    lzma_stream z = LZMA_STREAM_INIT;
    lzma_ret r = lzma_stream_decoder(&z, memlimit, 0);
    if (r == LZMA_OK) return RunDecoder(&z);
    if (MemoryFault(r)) sfx.memoryRefused = 1;
    return 0;
}
