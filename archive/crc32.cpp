// Two ways to the same CRC-32. Slicing by 16: table k gives the contribution of a byte
// followed by k zero bytes, so sixteen independent look-ups advance the register by sixteen
// bytes. Folding, where the processor multiplies without carries: the data is taken as one
// polynomial, and 128-bit pieces are moved forward by multiplying their halves with x^n mod P,
// which keeps the whole congruent modulo P; what is left at the end goes through the tables.
#include "archive/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SFX_CRC_FOLDING 1
#endif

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

// The register c (already inverted) advanced over size bytes.
uint32_t SliceUpdate(uint32_t c, const uint8_t* data, size_t size) {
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
    return c;
}

#ifdef SFX_CRC_FOLDING

// x^n mod P for the CRC-32 polynomial, bit d standing for x^d.
constexpr uint64_t PowerModP(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if (r & (uint64_t{1} << 32)) r ^= 0x104C11DB7u;
    }
    return r;
}

// In the stream's bit order bit 0 is the highest power: a 64-bit half holds x^63 in bit 0.
constexpr uint64_t Reflected64(uint64_t poly) {
    uint64_t r = 0;
    for (int d = 0; d < 64; d++)
        if (poly & (uint64_t{1} << d)) r |= uint64_t{1} << (63 - d);
    return r;
}

// A carry-less product of two reflected 64-bit halves comes out one power short in a 128-bit
// piece, so the constants are taken one power lower. For moving a piece forward by n bits:
// its first (higher) half is multiplied by x^(n+64) mod P, its second half by x^n mod P.
struct FoldConstants {
    uint64_t first, second;
};
constexpr FoldConstants FoldBy(int n) {
    return {Reflected64(PowerModP(n + 64 - 1)), Reflected64(PowerModP(n - 1))};
}
constexpr FoldConstants Fold128 = FoldBy(128);
constexpr FoldConstants Fold512 = FoldBy(512);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// For size >= 64: folds four lanes of 16 bytes, then one, and hands the rest to the tables.
__attribute__((target("pclmul,sse2"))) uint32_t FoldUpdate(uint32_t c, const uint8_t* data,
                                                           size_t size) {
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(Fold512.second),
                                        static_cast<long long>(Fold512.first));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(Fold128.second),
                                        static_cast<long long>(Fold128.first));
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // The register enters as the first four bytes XORed with it, counted from a zero register.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    size -= 64;
    while (size >= 64) {
        x0 = _mm_xor_si128(Fold(x0, k512), load(data));
        x1 = _mm_xor_si128(Fold(x1, k512), load(data + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), load(data + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), load(data + 48));
        data += 64;
        size -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    while (size >= 16) {
        x = _mm_xor_si128(Fold(x, k128), load(data));
        data += 16;
        size -= 16;
    }
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return SliceUpdate(SliceUpdate(0, rest, 16), data, size);
}

#endif

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef SFX_CRC_FOLDING
    static const bool folding = __builtin_cpu_supports("pclmul");
    if (folding && size >= 64) return ~FoldUpdate(~crc, data, size);
#endif
    return ~SliceUpdate(~crc, data, size);
}
