// InflateEntry on an arbitrary raw deflate stream, read through the input source from a file
// and written through the sink into another, checked against zlib: where zlib decodes the
// stream to its end, ours succeeds with the same bytes (and the sink's CRC-32 of them); where
// ours succeeds, zlib decodes the stream to its end too. The zero bytes the input source
// delivers behind the entry are look-ahead only: a stream that needs them is cut short, so
// zlib gets the entry's bytes alone.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/state.h"
#include "fuzz/sandbox.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char StreamDos[] = "C:\\STREAM.BIN";
constexpr char OutputDos[] = "C:\\OUTPUT.BIN";

struct ZlibResult {
    bool complete;    // the final block was decoded
    bool tooFarBack;  // a distance reached before the first byte
    std::vector<uint8_t> output;
};

ZlibResult ZlibInflate(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    ZlibResult result{false, false, {}};
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) fuzz::Fail("zlib cannot start");
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    uint8_t chunk[65536];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int status = inflate(&z, Z_NO_FLUSH);
        result.output.insert(result.output.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (status == Z_STREAM_END) {
            result.complete = true;
            break;
        }
        if (status != Z_OK) {
            result.tooFarBack = z.msg && strcmp(z.msg, "invalid distance too far back") == 0;
            break;
        }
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
    FUZZ_CHECK(sfx.archiveFile >= 0, "cannot open %s", StreamDos);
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
        // Bytes from before the entry's start are undefined; zlib refuses such a distance.
        FUZZ_CHECK(zlib.tooFarBack, "ours decodes the stream (%zu bytes out), zlib fails",
                   output.size());
    }
    FUZZ_CHECK(!fuzz::HandleLeaked(), "the decoder left a handle open");
    return 0;
}
