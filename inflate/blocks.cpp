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

// Reads the literal/length and distance code lengths of a dynamic block with the
// code-length code's table into lengths.
int ReadCodeLengths(InflateState* s, const uint32_t* table, uint8_t* lengths, int total) {
    int filled = 0;
    uint8_t previous = 0;
    while (filled < total) {
        if (!NeedBits(s, CodeLengthBits)) return BlockDataError;
        if (sfx.cancelRequested) return BlockStopped;
        uint32_t e = table[LowBits(s, CodeLengthBits)];
        if (e & FastInvalid) return BlockDataError;
        DropBits(s, e & 0xFF);
        uint32_t symbol = e >> 16;
        if (symbol < 16) {
            lengths[filled++] = static_cast<uint8_t>(symbol);
            previous = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t count;
        uint8_t repeated = 0;
        int r;
        if (symbol == 16) {
            r = ReadField(s, 2, &count);
            count += 3;
            repeated = previous;
        } else if (symbol == 17) {
            r = ReadField(s, 3, &count);
            count += 3;
        } else {
            r = ReadField(s, 7, &count);
            count += 11;
        }
        if (r != BlockOk) return r;
        if (filled + static_cast<int>(count) > total) return BlockDataError;
        memset(lengths + filled, repeated, count);
        filled += count;
        previous = repeated;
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
