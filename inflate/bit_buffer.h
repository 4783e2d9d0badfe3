// The bit buffer: bytes from the input source, read least significant bit first.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "inflate/decoder_state.h"
#include "inflate/input_source.h"

// Entry n is 2^n - 1: taking the low n bits is always bitBuffer AND MaskBits[n].
inline constexpr uint16_t MaskBits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                          0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                          0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Refills whole bytes until at least n (0..16) bits are held. False when the source has
// nothing more to give, which the block routines report as a data error.
inline bool NeedBits(InflateState* s, uint32_t n) {
    while (s->bitCount < n) {
        if (NextInputByte(&s->byteCell) == 0) return false;
        s->bitBuffer |= static_cast<uint32_t>(s->byteCell) << s->bitCount;
        s->bitCount += 8;
    }
    return true;
}

inline uint32_t LowBits(const InflateState* s, uint32_t n) { return s->bitBuffer & MaskBits[n]; }

inline void DropBits(InflateState* s, uint32_t n) {
    s->bitBuffer >>= n;
    s->bitCount -= n;
}

// The fast paths read the input chunk a 64-bit word at a time, the stream's bit order taking
// the host as little-endian.
static_assert(std::endian::native == std::endian::little);
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Ends a fast path's run over the chunk from start to in, holding count bits (the count's low
// 6 bits; the rest may be the entries' leftovers) in bits: the whole bytes not used go back to
// the chunk, as far as they came from it, so the state's 32-bit buffer holds what it would
// have held reading byte by byte.
inline void HandBackBits(InflateState* s, const uint8_t* start, const uint8_t* in, uint64_t bits,
                         uint32_t count) {
    count &= 63;
    uint32_t unused = count >> 3;
    if (unused > static_cast<uint32_t>(in - start)) unused = static_cast<uint32_t>(in - start);
    in -= unused;
    count -= unused * 8;
    bits &= (uint64_t{1} << count) - 1;
    sfx.inIndex = static_cast<int16_t>(in - sfx.inBuffer);
    sfx.inTotal += in - start;
    s->bitBuffer = static_cast<uint32_t>(bits);
    s->bitCount = count;
}
