// Block headers, stored blocks, and the codes of fixed and dynamic blocks.
#include "inflate/blocks.h"

#include <cstring>

#include "inflate/bit_buffer.h"

namespace {

constexpr int MaxLengthCodes = 286;
constexpr int MaxDistanceCodes = 30;
constexpr int MaxDistance64Codes = 32;

// The order in which a dynamic block lists the code-length code's lengths.
constexpr uint8_t CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// Reads an n-bit field (n <= 16) into *field. 1 when the source has run dry, 3 on a cancel.
int ReadField(InflateState* s, uint32_t n, uint32_t* field) {
    if (!NeedBits(s, n)) return BlockDataError;
    if (sfx.cancelRequested) return BlockStopped;
    *field = LowBits(s, n);
    DropBits(s, n);
    return BlockOk;
}

}  // namespace

int DecodeBlock(InflateState* s, uint32_t* lastBlock) {
    uint32_t type;
    int r = ReadField(s, 1, lastBlock);
    if (r == BlockOk) r = ReadField(s, 2, &type);
    if (r != BlockOk) return r;
    switch (type) {
    case 0: return CopyStoredBlock(s);
    case 1: return DecodeFixedBlock(s);
    case 2: return DecodeDynamicBlock(s);
    default: return BlockBadLengths;
    }
}

int CopyStoredBlock(InflateState* s) {
    DropBits(s, s->bitCount % 8);
    uint32_t length, complement;
    int r = ReadField(s, 16, &length);
    if (r == BlockOk) r = ReadField(s, 16, &complement);
    if (r != BlockOk) return r;
    if (length != (~complement & 0xFFFF)) return BlockDataError;

    while (length > 0) {
        if (NeedsRoom(s) && MakeRoom(s) != BlockOk) return BlockStopped;
        uint32_t n;
        if (s->bitCount == 0 && (n = BufferedInputBytes()) > 0) {
            // Straight from the input chunk; cancel can only have come during a read or a flush.
            if (sfx.cancelRequested) return BlockStopped;
            if (n > length) n = length;
            if (n > RoomInPiece(s)) n = RoomInPiece(s);
            memcpy(s->window + s->windowPos, sfx.inBuffer + sfx.inIndex, n);
            sfx.inIndex = static_cast<int16_t>(sfx.inIndex + n);
            sfx.inTotal += n;
            s->windowPos += n;
        } else {
            // Bytes still in the bit buffer, a refill, or the trailing zero bytes.
            uint32_t byte;
            r = ReadField(s, 8, &byte);
            if (r != BlockOk) return r;
            s->window[s->windowPos++] = static_cast<uint8_t>(byte);
            n = 1;
        }
        length -= n;
    }
    return BlockOk;
}

int DecodeFixedBlock(InflateState* s) {
    if (s->fastTables != FastTablesFixed) {
        uint8_t lengths[MaxSymbols];
        memset(lengths, 8, 144);
        memset(lengths + 144, 9, 112);
        memset(lengths + 256, 7, 24);
        memset(lengths + 280, 8, 8);
        // Deflate's 30 distance codes leave two patterns free, which decode as invalid codes.
        uint8_t distanceLengths[MaxDistance64Codes];
        memset(distanceLengths, 5, sizeof distanceLengths);
        const int distanceCodes = s->deflate64 ? MaxDistance64Codes : MaxDistanceCodes;
        if (!BuildFastTables(s->fastLength, lengths, MaxSymbols, s->fastDistance, distanceLengths,
                             distanceCodes, s->deflate64))
            return BlockBadLengths;
        s->fastTables = FastTablesFixed;
    }
    return DecodeSymbols(s) != BlockOk ? BlockDataError : BlockOk;
}

namespace {

// The repeat symbols of the code-length code (16, 17, 18): the bits of their extra field, and
// the count of lengths that a field of 0 stands for.
inline uint32_t RepeatBits(uint32_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : 7; }
inline uint32_t RepeatBase(uint32_t symbol) { return symbol == 18 ? 11 : 3; }

// Puts a code-length symbol at lengths[*filled]: a length itself (0..15), or RepeatBase plus
// field copies of the previous length (16) or of 0 (17, 18). False when a repeat would run
// past total.
inline bool PutCodeLength(uint32_t symbol, uint32_t field, uint8_t* lengths, int total, int* filled,
                          uint8_t* previous) {
    if (symbol < 16) {
        lengths[(*filled)++] = static_cast<uint8_t>(symbol);
        *previous = static_cast<uint8_t>(symbol);
        return true;
    }
    uint32_t count = RepeatBase(symbol) + field;
    if (*filled + static_cast<int>(count) > total) return false;
    uint8_t repeated = symbol == 16 ? *previous : 0;
    memset(lengths + *filled, repeated, count);
    *filled += count;
    *previous = repeated;
    return true;
}

// Reads the literal/length and distance code lengths of a dynamic block with the
// code-length code's table into lengths. While the chunk holds 8 more bytes they go through a
// 64-bit buffer filled a word at a time, as the fast symbol path fills its own: four symbols
// of at most 14 bits (7 for the code, 7 extra) take the 56 bits a refill leaves at least.
// The rest go byte by byte, where the chunk ends and the next is read. (The cancel flag was
// looked at by the field read before, and nothing in the fast loop calls out.)
int ReadCodeLengths(InflateState* s, const uint32_t* table, uint8_t* lengths, int total) {
    int filled = 0;
    uint8_t previous = 0;
    const LONG buffered = BufferedInputBytes();
    if (buffered >= 8) {
        const uint8_t* const start = sfx.inBuffer + sfx.inIndex;
        const uint8_t* const inLast = start + buffered - 8;
        const uint8_t* in = start;
        uint64_t bits = s->bitBuffer;
        uint32_t count = s->bitCount;
        int r = BlockOk;
        while (r == BlockOk && filled < total && in <= inLast) {
            bits |= Load64(in) << count;
            in += (63 - count) >> 3;
            count |= 56;
            for (int k = 0; k < 4 && filled < total; k++) {
                uint32_t e = table[bits & MaskBits[CodeLengthBits]];
                if (e & FastInvalid) {
                    r = BlockDataError;
                    break;
                }
                bits >>= e & 0xFF;
                count -= e & 0xFF;
                uint32_t symbol = e >> 16;
                uint32_t field = 0;
                if (symbol >= 16) {
                    uint32_t extraBits = RepeatBits(symbol);
                    field = static_cast<uint32_t>(bits & MaskBits[extraBits]);
                    bits >>= extraBits;
                    count -= extraBits;
                }
                if (!PutCodeLength(symbol, field, lengths, total, &filled, &previous)) {
                    r = BlockDataError;
                    break;
                }
            }
        }
        HandBackBits(s, start, in, bits, count);
        if (r != BlockOk) return r;
    }
    while (filled < total) {
        if (!NeedBits(s, CodeLengthBits)) return BlockDataError;
        if (sfx.cancelRequested) return BlockStopped;
        uint32_t e = table[LowBits(s, CodeLengthBits)];
        if (e & FastInvalid) return BlockDataError;
        DropBits(s, e & 0xFF);
        uint32_t symbol = e >> 16;
        uint32_t field = 0;
        if (symbol >= 16) {
            int r = ReadField(s, RepeatBits(symbol), &field);
            if (r != BlockOk) return r;
        }
        if (!PutCodeLength(symbol, field, lengths, total, &filled, &previous))
            return BlockDataError;
    }
    return BlockOk;
}

}  // namespace

int DecodeDynamicBlock(InflateState* s) {
    uint32_t lengthCount, distanceCount, codeLengthCount;
    int r = ReadField(s, 5, &lengthCount);
    if (r == BlockOk) r = ReadField(s, 5, &distanceCount);
    if (r == BlockOk) r = ReadField(s, 4, &codeLengthCount);
    if (r != BlockOk) return r;
    lengthCount += 257;
    distanceCount += 1;
    codeLengthCount += 4;
    const uint32_t distanceCodes = s->deflate64 ? MaxDistance64Codes : MaxDistanceCodes;
    if (lengthCount > MaxLengthCodes || distanceCount > distanceCodes) return BlockDataError;

    uint8_t lengths[MaxLengthCodes + MaxDistance64Codes];
    uint8_t codeLengths[CodeLengthSymbols] = {};
    for (uint32_t i = 0; i < codeLengthCount; i++) {
        uint32_t length;
        r = ReadField(s, 3, &length);
        if (r != BlockOk) return r;
        codeLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    r = CheckCodeLengths(codeLengths, CodeLengthSymbols);
    if (r != CodeComplete) return r;
    uint32_t codeLengthTable[1 << CodeLengthBits];
    BuildCodeLengthTable(codeLengthTable, codeLengths);
    r = ReadCodeLengths(s, codeLengthTable, lengths, lengthCount + distanceCount);
    if (r != BlockOk) return r;

    r = CheckCodeLengths(lengths, lengthCount);
    if (r == CodeComplete) r = CheckCodeLengths(lengths + lengthCount, distanceCount);
    if (r != CodeComplete) return r;
    // The fixed tables are overwritten.
    s->fastTables = FastTablesNone;
    if (!BuildFastTables(s->fastLength, lengths, lengthCount, s->fastDistance,
                         lengths + lengthCount, distanceCount, s->deflate64))
        return BlockBadLengths;
    s->fastTables = FastTablesDynamic;
    return DecodeSymbols(s) != BlockOk ? BlockDataError : BlockOk;
}
