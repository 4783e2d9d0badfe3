// InflateEntry in its Deflate64 form on an arbitrary stream, checked against a plain decoder
// written here: one bit at a time, codes matched by their canonical first code per length,
// the whole output kept as history. Both must agree on success and on every output byte, and
// the sink's CRC-32 must be that of the output. Deflate64 has no zlib to compare with; this
// decoder's plainness is the check of the fast path's tricks (its second refill, the long
// matches through the run copy, the 64 KiB window).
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

constexpr char OutputDos[] = "C:\\OUTPUT.BIN";
constexpr size_t OutputCap = 16 << 20;  // longer outputs are refused by both

struct Plain {
    const uint8_t* data;
    size_t size;
    size_t bit = 0;
    bool dry = false;
    std::vector<uint8_t> out;

    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            if (bit >= size * 8) {
                dry = true;
                return 0;
            }
            v |= static_cast<uint32_t>((data[bit / 8] >> (bit % 8)) & 1) << i;
            bit++;
        }
        return v;
    }
};

// A canonical code: count of codes per length, symbols in code order.
struct Code {
    int count[16] = {};
    std::vector<int> symbols;
};

// -1 over-subscribed, 0 complete, 1 incomplete.
int MakeCode(const uint8_t* lengths, int n, Code* c) {
    for (int i = 0; i < n; i++) c->count[lengths[i]]++;
    int left = 1;
    for (int len = 1; len < 16; len++) {
        left = left * 2 - c->count[len];
        if (left < 0) return -1;
    }
    for (int len = 1; len < 16; len++)
        for (int i = 0; i < n; i++)
            if (lengths[i] == len) c->symbols.push_back(i);
    return left > 0 ? 1 : 0;
}

// Incomplete codes are allowed only as one code of one bit (or none at all).
bool Acceptable(const Code& c, int result) {
    if (result < 0) return false;
    if (result == 0) return true;
    int used = static_cast<int>(c.symbols.size());
    return used == 0 || (used == 1 && c.count[1] == 1);
}

// The symbol of the next code, or -1 for a pattern no code has.
int Decode(Plain* p, const Code& c) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; len++) {
        code |= static_cast<int>(p->Bits(1));
        if (p->dry) return -1;
        if (code - first < c.count[len]) return c.symbols[index + code - first];
        index += c.count[len];
        first = (first + c.count[len]) << 1;
        code <<= 1;
    }
    return -1;
}

const int LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const int LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const int DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                              49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                              2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const int DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                               7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

bool Symbols(Plain* p, const Code& lengths, const Code& distances) {
    while (true) {
        int symbol = Decode(p, lengths);
        if (symbol < 0) return false;
        if (symbol < 256) {
            p->out.push_back(static_cast<uint8_t>(symbol));
        } else if (symbol == 256) {
            return true;
        } else {
            symbol -= 257;
            if (symbol >= 29) return false;
            size_t length = LengthBase[symbol] + p->Bits(LengthExtra[symbol]);
            int d = Decode(p, distances);
            if (d < 0) return false;
            size_t distance = DistanceBase[d] + p->Bits(DistanceExtra[d]);
            if (p->dry || distance > p->out.size()) return false;
            for (size_t i = 0; i < length; i++) p->out.push_back(p->out[p->out.size() - distance]);
        }
        if (p->dry || p->out.size() > OutputCap) return false;
    }
}

bool Block(Plain* p, uint32_t type) {
    if (type == 0) {
        p->bit = (p->bit + 7) / 8 * 8;
        uint32_t length = p->Bits(16), complement = p->Bits(16);
        if (p->dry || length != (~complement & 0xFFFF)) return false;
        for (uint32_t i = 0; i < length && !p->dry; i++)
            p->out.push_back(static_cast<uint8_t>(p->Bits(8)));
        return !p->dry && p->out.size() <= OutputCap;
    }
    uint8_t lengths[288 + 32];
    int lengthCount = 288, distanceCount = 32;
    if (type == 1) {
        for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        memset(lengths + 288, 5, 32);
    } else if (type == 2) {
        lengthCount = static_cast<int>(p->Bits(5)) + 257;
        distanceCount = static_cast<int>(p->Bits(5)) + 1;
        int clCount = static_cast<int>(p->Bits(4)) + 4;
        if (p->dry || lengthCount > 286) return false;
        static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
        uint8_t cl[19] = {};
        for (int i = 0; i < clCount; i++) cl[order[i]] = static_cast<uint8_t>(p->Bits(3));
        Code clCode;
        if (MakeCode(cl, 19, &clCode) != 0) return false;
        int total = lengthCount + distanceCount;
        for (int filled = 0; filled < total;) {
            int symbol = Decode(p, clCode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[filled++] = static_cast<uint8_t>(symbol);
                continue;
            }
            int repeat = symbol == 16   ? 3 + p->Bits(2)
                         : symbol == 17 ? 3 + p->Bits(3)
                                        : 11 + p->Bits(7);
            // A repeat at the start of the list repeats the length 0, as ours does.
            uint8_t value = symbol == 16 && filled > 0 ? lengths[filled - 1] : 0;
            if (p->dry || filled + repeat > total) return false;
            memset(lengths + filled, value, repeat);
            filled += repeat;
        }
    } else {
        return false;
    }
    Code lengthCode, distanceCode;
    int r = MakeCode(lengths, lengthCount, &lengthCode);
    if (type == 2 && !Acceptable(lengthCode, r)) return false;
    r = MakeCode(lengths + lengthCount, distanceCount, &distanceCode);
    if (type == 2 && !Acceptable(distanceCode, r)) return false;
    return Symbols(p, lengthCode, distanceCode);
}

// True when the stream decodes through its last block within its own bytes.
bool PlainInflate64(Plain* p) {
    while (true) {
        uint32_t last = p->Bits(1);
        uint32_t type = p->Bits(2);
        if (p->dry || !Block(p, type)) return false;
        if (last) return true;
    }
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
    FUZZ_CHECK(sfx.archiveFile >= 0, "cannot open the stream");
    sfx.outFile = _lcreat(OutputDos, 0);
    FUZZ_CHECK(sfx.outFile >= 0, "cannot create %s", OutputDos);
    sfx.sizesKnown = 1;
    sfx.inLimit = static_cast<LONG>(size);
    sfx.outputSize = OutputCap;
    sfx.outputSizeKnown = 1;
    int16_t ours = InflateEntry(true);
    _lclose(sfx.outFile);
    sfx.outFile = -1;
    dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    FUZZ_CHECK(ours == 0 || ours == 1, "InflateEntry returned %d", ours);

    Plain plain{data, size, 0, false, {}};
    bool complete = PlainInflate64(&plain);
    std::vector<uint8_t> output = fuzz::HostBytes(fuzz::DriveC() + "/OUTPUT.BIN");
    FUZZ_CHECK(ours == (complete ? 1 : 0), "ours returned %d, the plain decoder %s (%zu bytes)",
               ours, complete ? "completes" : "fails", plain.out.size());
    if (complete) {
        FUZZ_CHECK(output == plain.out,
                   "ours wrote %zu bytes, the plain decoder %zu, or they differ", output.size(),
                   plain.out.size());
        uint32_t crc =
            static_cast<uint32_t>(crc32(0, plain.out.data(), static_cast<uInt>(plain.out.size())));
        FUZZ_CHECK(sfx.outputCrc == crc, "the sink's CRC-32 %08x, the output's %08x", sfx.outputCrc,
                   crc);
    }
    FUZZ_CHECK(!fuzz::HandleLeaked(), "the decoder left a handle open");
    return 0;
}
