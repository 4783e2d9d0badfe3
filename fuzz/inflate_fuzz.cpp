// InflateEntry on an arbitrary raw deflate stream, read through the input source from a file
// and written through the sink into another, checked against zlib: where zlib decodes the
// stream to its end, ours succeeds with the same bytes (and the sink's CRC-32 of them); where
// ours succeeds, zlib decodes the stream to its end too. The one stream ours decodes and zlib
// refuses is a dynamic block whose first code-length symbol is 16, which repeats the length 0
// here; there zlib's output up to that block is a prefix of ours. A distance that reaches before
// the entry's first byte fails both. The zero bytes the input source delivers behind the entry
// are look-ahead only: a stream that needs them is cut short, so zlib gets the entry's bytes
// alone.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/state.h"
#include "fuzz/sandbox.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char OutputDos[] = "C:\\OUTPUT.BIN";

struct ZlibResult {
    bool complete;       // the final block was decoded
    bool leadingRepeat;  // it refused a block whose first code-length symbol is 16
    std::vector<uint8_t> output;
};

// Reads a stream's bits from a bit position on, low bit first.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool Bits(int n, uint32_t* value) {
        *value = 0;
        for (int i = 0; i < n; i++, pos++) {
            if (pos / 8 >= size) return false;
            *value |= static_cast<uint32_t>(data[pos / 8] >> (pos % 8) & 1) << i;
        }
        return true;
    }
};

// True when the block at bit position start is a dynamic block whose first code-length symbol,
// decoded with its code-length code (RFC 1951, 3.2.7), is 16.
bool FirstCodeLengthSymbolIs16(const uint8_t* data, size_t size, size_t start) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    BitReader in{data, size, start};
    uint32_t header, counts, length;
    if (!in.Bits(3, &header) || (header >> 1) != 2 || !in.Bits(14, &counts)) return false;
    uint8_t lengths[19] = {};
    for (uint32_t i = 0; i < 4 + (counts >> 10); i++) {
        if (!in.Bits(3, &length)) return false;
        lengths[order[i]] = static_cast<uint8_t>(length);
    }
    // Canonical codes, read one bit at a time from the most significant bit of the code.
    uint32_t code = 0, first = 0, bit;
    for (int bits = 1; bits <= 7; bits++) {
        if (!in.Bits(1, &bit)) return false;
        code = code << 1 | bit;
        for (int symbol = 0; symbol < 19; symbol++) {
            if (lengths[symbol] != bits) continue;
            if (code == first) return symbol == 16;
            first++;
        }
        first <<= 1;
    }
    return false;
}

ZlibResult ZlibInflate(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    ZlibResult result{false, false, {}};
    size_t blockStart = 0;  // bit position of the block zlib is in
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) fuzz::Fail("zlib cannot start");
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    uint8_t chunk[65536];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        // Z_BLOCK stops in front of each block, where data_type holds the unused bits.
        int status = inflate(&z, Z_BLOCK);
        result.output.insert(result.output.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (status == Z_STREAM_END) {
            result.complete = true;
            break;
        }
        if (status != Z_OK) {
            result.leadingRepeat = z.msg && strcmp(z.msg, "invalid bit length repeat") == 0 &&
                                   FirstCodeLengthSymbolIs16(data, size, blockStart);
            break;
        }
        if (z.data_type & 128) blockStart = z.total_in * 8 - (z.data_type & 7);
    }
    inflateEnd(&z);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stream plays the module; the entry is the whole file.
    fuzz::LoadModule(data, size);
    sfx.archiveFile = dos_open(fuzz::ModuleDos);
    FUZZ_CHECK(sfx.archiveFile >= 0, "cannot open %s", fuzz::ModuleDos);
    sfx.outFile = _lcreat(OutputDos, 0);
    FUZZ_CHECK(sfx.outFile >= 0, "cannot create %s", OutputDos);
    sfx.sizesKnown = 1;
    sfx.encrypted = 0;
    sfx.inTotal = 0;
    sfx.inLimit = static_cast<LONG>(size);
    sfx.inFill = 0;
    sfx.inIndex = 0;
    sfx.outputCrc = 0;
    int16_t ours = InflateEntry();
    _lclose(sfx.outFile);
    sfx.outFile = -1;
    dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    FUZZ_CHECK(ours == 0 || ours == 1, "InflateEntry returned %d", ours);

    ZlibResult zlib = ZlibInflate(data, size);
    std::vector<uint8_t> output = fuzz::HostBytes(fuzz::DriveC() + "/OUTPUT.BIN");
    if (zlib.complete) {
        FUZZ_CHECK(ours == 1, "zlib decodes the stream (%zu bytes out), ours fails",
                   zlib.output.size());
        FUZZ_CHECK(output == zlib.output, "ours wrote %zu bytes, zlib %zu, or they differ",
                   output.size(), zlib.output.size());
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, zlib.output.data(), static_cast<uInt>(zlib.output.size())));
        FUZZ_CHECK(sfx.outputCrc == crc, "the sink's CRC-32 %08x, the output's %08x", sfx.outputCrc,
                   crc);
    } else if (ours == 1) {
        FUZZ_CHECK(zlib.leadingRepeat, "ours decodes the stream (%zu bytes out), zlib fails",
                   output.size());
        FUZZ_CHECK(output.size() >= zlib.output.size() &&
                       std::equal(zlib.output.begin(), zlib.output.end(), output.begin()),
                   "ours wrote %zu bytes, zlib %zu before the leading repeat, or they differ",
                   output.size(), zlib.output.size());
    }
    FUZZ_CHECK(!fuzz::HandleLeaked(), "the decoder left a handle open");
    return 0;
}
