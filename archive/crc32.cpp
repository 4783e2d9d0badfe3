// Slicing by 16: table k gives the CRC contribution of a byte followed by k zero bytes, so
// sixteen table look-ups, independent of each other, advance the register by sixteen bytes.
#include "archive/crc32.h"

#include <array>
#include <cstring>

#include "volumes/cipher.h"

namespace {

using SliceTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr SliceTables MakeSliceTables() {
    SliceTables t{};
    t[0] = Crc32Table;
    for (int k = 1; k < 16; k++)
        for (int b = 0; b < 256; b++) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr SliceTables Slice = MakeSliceTables();

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;  // little-endian host: the first byte in the low bits, as the register wants
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    uint32_t c = ~crc;
    while (size >= 16) {
        uint32_t a = Load32(data) ^ c;
        uint32_t b = Load32(data + 4);
        uint32_t d = Load32(data + 8);
        uint32_t e = Load32(data + 12);
        c = Slice[15][a & 0xFF] ^ Slice[14][(a >> 8) & 0xFF] ^ Slice[13][(a >> 16) & 0xFF] ^
            Slice[12][a >> 24] ^ Slice[11][b & 0xFF] ^ Slice[10][(b >> 8) & 0xFF] ^
            Slice[9][(b >> 16) & 0xFF] ^ Slice[8][b >> 24] ^ Slice[7][d & 0xFF] ^
            Slice[6][(d >> 8) & 0xFF] ^ Slice[5][(d >> 16) & 0xFF] ^ Slice[4][d >> 24] ^
            Slice[3][e & 0xFF] ^ Slice[2][(e >> 8) & 0xFF] ^ Slice[1][(e >> 16) & 0xFF] ^
            Slice[0][e >> 24];
        data += 16;
        size -= 16;
    }
    while (size-- > 0) c = Crc32Step(c, *data++);
    return ~c;
}
