// The bit buffer: bytes from the input source, read least significant bit first.
#pragma once
#include <cstdint>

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
