// One entry in a library method (bzip2, LZMA, Zstandard, XZ) extracted by ExtractEntry as a
// run extracts it, from arbitrary data. The input: one byte whose two low bits choose the
// method, three bytes of the uncompressed size the headers declare (little-endian), then the
// entry's data. Every input must end, write no byte past the declared size, leave no handle
// open, checksum what it wrote; an entry that decodes must give the bytes the library's own
// one-call decoder gives for the same data, so that the runs of the input source and the
// pieces of the output lose and repeat nothing.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <vector>

#include "archive/entry.h"
#include "archive/state.h"
#include "fuzz/sandbox.h"
#include "platform/kernel/dos.h"

namespace {

constexpr char OutputDos[] = "C:\\OUTPUT.BIN";
constexpr int HeaderSize = 4;
constexpr uint16_t Methods[4] = {12, 14, 93, 95};

// The library's decoder over the whole data at once into out (room for one byte more than
// declared); false when it fails there.
bool OneCall(uint16_t method, const uint8_t* data, size_t size, int64_t declared,
             std::vector<uint8_t>* out) {
    size_t made = 0;
    switch (method) {
    case 12: {
        unsigned length = static_cast<unsigned>(out->size());
        char* dest = reinterpret_cast<char*>(out->data());
        char* src = const_cast<char*>(reinterpret_cast<const char*>(data));
        if (BZ2_bzBuffToBuffDecompress(dest, &length, src, static_cast<unsigned>(size), 0, 0) !=
            BZ_OK)
            return false;
        made = length;
        break;
    }
    case 14: {
        // The 4-byte header (version, properties size), the properties, the raw stream.
        if (size < 9 || (data[2] | data[3] << 8) != 5) return false;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, data + 4, 5) != LZMA_OK) return false;
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->ext_size_low = static_cast<uint32_t>(declared);
        options->ext_size_high = 0;
        // The dictionary cut to the size, as the entry's decoder cuts it.
        if (static_cast<uint64_t>(declared) < options->dict_size)
            options->dict_size = declared < 4096 ? 4096 : static_cast<uint32_t>(declared);
        size_t inPos = 9;
        lzma_ret r = lzma_raw_buffer_decode(filters, nullptr, data, &inPos, size, out->data(),
                                            &made, out->size());
        free(options);
        if (r != LZMA_OK) return false;
        break;
    }
    case 93:
        made = ZSTD_decompress(out->data(), out->size(), data, size);
        if (ZSTD_isError(made)) return false;
        break;
    default: {
        uint64_t memlimit = static_cast<uint64_t>(declared) + (256 << 20);
        size_t inPos = 0;
        if (lzma_stream_buffer_decode(&memlimit, 0, nullptr, data, &inPos, size, out->data(), &made,
                                      out->size()) != LZMA_OK)
            return false;
    }
    }
    out->resize(made);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HeaderSize) return 0;
    const uint16_t method = Methods[data[0] & 3];
    const int64_t declared = data[1] | data[2] << 8 | data[3] << 16;
    fuzz::LoadModule(data, size);
    int16_t archive = dos_open(fuzz::ModuleDos);
    FUZZ_CHECK(archive >= 0, "cannot open the input");
    sfx.archiveFile = archive;
    sfx.runMode = RunExtract;
    sfx.sizesKnown = 1;
    int16_t result = ExtractEntry(OutputDos, archive, HeaderSize, method,
                                  static_cast<int64_t>(size) - HeaderSize, declared, 0);
    // Named whatever the result, so that every byte the entry wrote is checked.
    if (sfx.outFile >= 0) dos_commitfile(sfx.outFile, OutputDos);
    sfx.outFile = -1;
    dos_close(archive);
    sfx.archiveFile = -1;
    FUZZ_CHECK(result == 0 || result == 1, "ExtractEntry returned %d", result);
    FUZZ_CHECK(!fuzz::HandleLeaked(), "method %u left a handle open", method);

    std::vector<uint8_t> output = fuzz::HostBytes(fuzz::DriveC() + "/OUTPUT.BIN");
    FUZZ_CHECK(static_cast<int64_t>(output.size()) <= declared,
               "method %u wrote %zu bytes of %lld declared", method, output.size(),
               static_cast<long long>(declared));
    uint32_t crc = static_cast<uint32_t>(crc32(0, output.data(), static_cast<uInt>(output.size())));
    FUZZ_CHECK(sfx.outputCrc == crc, "method %u: the sink's CRC-32 %08x, the file's %08x", method,
               sfx.outputCrc, crc);
    if (result == 1) {
        std::vector<uint8_t> expected(static_cast<size_t>(declared) + 1);
        bool decoded = OneCall(method, data + HeaderSize, size - HeaderSize, declared, &expected);
        FUZZ_CHECK(decoded && output == expected,
                   "method %u: the entry gave %zu bytes, the one-call decoder %s %zu", method,
                   output.size(), decoded ? "" : "failed after", expected.size());
    }
    return 0;
}
