// Two ways to the same CRC-32. Slicing by 16: table k gives the contribution of a byte
// followed by k zero bytes, so sixteen independent look-ups advance the register by sixteen
// bytes. Folding, where the processor multiplies without carries: the data is taken as one
// polynomial, and 128-bit pieces are moved forward by multiplying their halves with x^n mod P,
// which keeps the whole congruent modulo P; what is left at the end goes through the tables.
// Processors that multiply two or four 128-bit pieces in one instruction (256- or 512-bit
// registers) fold that many side by side; those instructions live only in functions compiled
// for them, and are reached only after asking the processor, so the program runs on any x86-64.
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
// Forward by one piece, by four pieces (64 bytes), and for the wide registers by two and
// eight pieces (one 256-bit register, four of them) and sixteen (four 512-bit registers).
constexpr FoldConstants By128 = FoldBy(128);
constexpr FoldConstants By256 = FoldBy(256);
constexpr FoldConstants By512 = FoldBy(512);
constexpr FoldConstants By1024 = FoldBy(1024);
constexpr FoldConstants By2048 = FoldBy(2048);

__attribute__((target("pclmul,sse2"))) inline __m128i Pair(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.second), static_cast<long long>(k.first));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The folded piece x followed by size more bytes: folds on by 16 bytes, then the tables.
__attribute__((target("pclmul,sse2"))) inline uint32_t FoldTail(__m128i x, const uint8_t* data,
                                                                size_t size) {
    const __m128i k128 = Pair(By128);
    while (size >= 16) {
        x = _mm_xor_si128(Fold(x, k128), Load128(data));
        data += 16;
        size -= 16;
    }
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return SliceUpdate(SliceUpdate(0, rest, 16), data, size);
}

// For size >= 64: folds four lanes of 16 bytes, then one, and hands the rest to the tables.
__attribute__((target("pclmul,sse2"))) uint32_t FoldUpdate(uint32_t c, const uint8_t* data,
                                                           size_t size) {
    const __m128i k512 = Pair(By512), k128 = Pair(By128);
    // The register enters as the first four bytes XORed with it, counted from a zero register.
    __m128i x0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = Load128(data + 16), x2 = Load128(data + 32), x3 = Load128(data + 48);
    data += 64;
    size -= 64;
    while (size >= 64) {
        x0 = _mm_xor_si128(Fold(x0, k512), Load128(data));
        x1 = _mm_xor_si128(Fold(x1, k512), Load128(data + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), Load128(data + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), Load128(data + 48));
        data += 64;
        size -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    return FoldTail(x, data, size);
}

// The same with two pieces to a 256-bit register, each moved forward by the same constants.
#define SFX_CRC_WIDE256 "pclmul,avx2,vpclmulqdq"

__attribute__((target(SFX_CRC_WIDE256))) inline __m256i Fold256(__m256i x, __m256i k,
                                                                __m256i next) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                                             _mm256_clmulepi64_epi128(x, k, 0x11)),
                            next);
}

__attribute__((target(SFX_CRC_WIDE256))) inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// For size >= 128: four 256-bit lanes (128 bytes a step), then one, then its two pieces.
__attribute__((target(SFX_CRC_WIDE256))) uint32_t FoldUpdate256(uint32_t c, const uint8_t* data,
                                                                size_t size) {
    const __m256i k1024 = _mm256_broadcastsi128_si256(Pair(By1024));
    const __m256i k256 = _mm256_broadcastsi128_si256(Pair(By256));
    __m256i x0 = _mm256_xor_si256(Load256(data),
                                  _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m256i x1 = Load256(data + 32), x2 = Load256(data + 64), x3 = Load256(data + 96);
    data += 128;
    size -= 128;
    while (size >= 128) {
        x0 = Fold256(x0, k1024, Load256(data));
        x1 = Fold256(x1, k1024, Load256(data + 32));
        x2 = Fold256(x2, k1024, Load256(data + 64));
        x3 = Fold256(x3, k1024, Load256(data + 96));
        data += 128;
        size -= 128;
    }
    __m256i x = Fold256(Fold256(Fold256(x0, k256, x1), k256, x2), k256, x3);
    while (size >= 32) {
        x = Fold256(x, k256, Load256(data));
        data += 32;
        size -= 32;
    }
    __m128i y =
        _mm_xor_si128(Fold(_mm256_castsi256_si128(x), Pair(By128)), _mm256_extracti128_si256(x, 1));
    _mm256_zeroupper();  // else the SSE code after this one pays for the upper halves
    return FoldTail(y, data, size);
}

// And with four pieces to a 512-bit register.
#define SFX_CRC_WIDE512 "pclmul,avx2,avx512f,vpclmulqdq"

__attribute__((target(SFX_CRC_WIDE512))) inline __m512i Fold512(__m512i x, __m512i k,
                                                                __m512i next) {
    // 0x96: the three-way exclusive or
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

__attribute__((target(SFX_CRC_WIDE512))) inline __m512i Broadcast512(FoldConstants k) {
    auto first = static_cast<long long>(k.first), second = static_cast<long long>(k.second);
    return _mm512_set_epi64(second, first, second, first, second, first, second, first);
}

__attribute__((target(SFX_CRC_WIDE512))) inline __m512i Load512(const uint8_t* p) {
    return _mm512_loadu_si512(p);
}

// For size >= 256: four 512-bit lanes (256 bytes a step), then one, then its four pieces.
__attribute__((target(SFX_CRC_WIDE512))) uint32_t FoldUpdate512(uint32_t c, const uint8_t* data,
                                                                size_t size) {
    const __m512i k2048 = Broadcast512(By2048), k512 = Broadcast512(By512);
    __m512i x0 = _mm512_xor_si512(Load512(data),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m512i x1 = Load512(data + 64), x2 = Load512(data + 128), x3 = Load512(data + 192);
    data += 256;
    size -= 256;
    while (size >= 256) {
        x0 = Fold512(x0, k2048, Load512(data));
        x1 = Fold512(x1, k2048, Load512(data + 64));
        x2 = Fold512(x2, k2048, Load512(data + 128));
        x3 = Fold512(x3, k2048, Load512(data + 192));
        data += 256;
        size -= 256;
    }
    __m512i x = Fold512(Fold512(Fold512(x0, k512, x1), k512, x2), k512, x3);
    while (size >= 64) {
        x = Fold512(x, k512, Load512(data));
        data += 64;
        size -= 64;
    }
    // The four pieces left stand for all the data so far, as if read from a zero register.
    alignas(64) uint8_t pieces[64];
    _mm512_store_si512(pieces, x);
    _mm256_zeroupper();
    return SliceUpdate(FoldUpdate(0, pieces, 64), data, size);
}

#endif

}  // namespace

bool Crc32WayAvailable(Crc32Way way) {
    if (way == Crc32Way::Tables) return true;
#ifdef SFX_CRC_FOLDING
    __builtin_cpu_init();
    bool fold128 = __builtin_cpu_supports("pclmul");
    bool fold256 =
        fold128 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    if (way == Crc32Way::Fold128) return fold128;
    if (way == Crc32Way::Fold256) return fold256;
    return fold256 && __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

uint32_t Crc32UpdateBy(Crc32Way way, uint32_t crc, const uint8_t* data, size_t size) {
#ifdef SFX_CRC_FOLDING
    // Each way falls back to the narrower ones for what is too short for its registers.
    if (way == Crc32Way::Fold512 && size >= 256) return ~FoldUpdate512(~crc, data, size);
    if (way >= Crc32Way::Fold256 && size >= 128) return ~FoldUpdate256(~crc, data, size);
    if (way >= Crc32Way::Fold128 && size >= 64) return ~FoldUpdate(~crc, data, size);
#endif
    return ~SliceUpdate(~crc, data, size);
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    static const Crc32Way widest = Crc32WayAvailable(Crc32Way::Fold512)   ? Crc32Way::Fold512
                                   : Crc32WayAvailable(Crc32Way::Fold256) ? Crc32Way::Fold256
                                   : Crc32WayAvailable(Crc32Way::Fold128) ? Crc32Way::Fold128
                                                                          : Crc32Way::Tables;
    return Crc32UpdateBy(widest, crc, data, size);
}
