// Building the packed tables of the fast symbol path from code lengths (RFC 1951, 3.2.2).
#include "inflate/fast_tables.h"

#include <array>
#include <cstring>

#include "inflate/huffman.h"

namespace {

// Each byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> MakeReversedBytes() {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++) t[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
    return t;
}
constexpr std::array<uint8_t, 256> ReversedBytes = MakeReversedBytes();

// The low len bits of c in reverse order.
inline uint32_t Reverse(uint32_t c, int len) {
    return (static_cast<uint32_t>(ReversedBytes[c & 0xFF]) << 8 | ReversedBytes[c >> 8]) >>
           (16 - len);
}

// What a symbol's entry says, for a code with k bits at its level.
using EntryMaker = uint32_t (*)(int symbol, uint32_t k, bool deflate64);

uint32_t LengthEntry(int symbol, uint32_t k, bool deflate64) {
    if (symbol < 256) return FastLiteral | static_cast<uint32_t>(symbol) << 16 | k << 8 | k;
    if (symbol == 256) return FastEndOfBlock | k << 8 | k;
    if (symbol >= 286) return FastInvalid;
    const uint16_t* base = deflate64 ? Length64Base : LengthBase;
    const uint16_t* extra = deflate64 ? Length64Extra : LengthExtra;
    return static_cast<uint32_t>(base[symbol - 257]) << 16 | k << 8 | (k + extra[symbol - 257]);
}

uint32_t DistanceEntry(int symbol, uint32_t k, bool) {
    return static_cast<uint32_t>(DistanceBase[symbol]) << 16 | k << 8 | (k + DistanceExtra[symbol]);
}

// Fills table (capacity entries, a first level of rootBits) for the n lengths. Bit patterns no
// code has become FastInvalid. False when the deeper tables would not fit.
bool BuildFastTable(uint32_t* table, int rootBits, int capacity, const uint8_t* lengths, int n,
                    EntryMaker entryOf, bool deflate64) {
    int count[MaxCodeLength + 1] = {};
    for (int i = 0; i < n; i++) count[lengths[i]]++;
    count[0] = 0;
    // The first code of each length, and the symbols in canonical order (by length, then
    // symbol), the order in which the codes of each length are handed out.
    uint32_t next[MaxCodeLength + 1] = {};
    int offset[MaxCodeLength + 2] = {};
    uint32_t code = 0;
    for (int len = 1; len <= MaxCodeLength; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
        offset[len + 1] = offset[len] + count[len];
    }
    uint16_t sorted[MaxSymbols];
    for (int symbol = 0; symbol < n; symbol++)
        if (lengths[symbol]) sorted[offset[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    const int coded = offset[MaxCodeLength];
    const uint32_t rootSize = 1u << rootBits;
    const uint32_t rootMask = rootSize - 1;

    // The first level grows by doubling: before the codes of len bits are placed, its first
    // 2^len entries hold the shorter codes, each repeated, and FastInvalid where none fits.
    // Each code goes in bit-reversed, its first bit in bit 0 as it lies in the bit buffer.
    uint16_t reversed[MaxSymbols];
    uint8_t deeperBits[1 << FastLengthBits];
    uint16_t deeperOffset[1 << FastLengthBits];
    table[0] = table[1] = FastInvalid;
    int len = 1;
    for (int i = 0; i < coded; i++) {
        int symbol = sorted[i];
        while (len < lengths[symbol] && len < rootBits) {
            memcpy(table + (1u << len), table, (sizeof *table) << len);
            len++;
        }
        uint32_t r = Reverse(next[lengths[symbol]]++, lengths[symbol]);
        reversed[symbol] = static_cast<uint16_t>(r);
        if (lengths[symbol] <= rootBits) {
            table[r] = entryOf(symbol, static_cast<uint32_t>(len), deflate64);
        } else {
            deeperBits[r & rootMask] = 0;
            deeperOffset[r & rootMask] = 0;
        }
    }
    for (; len < rootBits; len++) memcpy(table + (1u << len), table, (sizeof *table) << len);

    // A deeper table under each prefix of the longer codes, as wide as its longest code.
    for (int symbol = 0; symbol < n; symbol++) {
        int len = lengths[symbol];
        if (len <= rootBits) continue;
        uint8_t& bits = deeperBits[reversed[symbol] & rootMask];
        if (len - rootBits > bits) bits = static_cast<uint8_t>(len - rootBits);
    }
    uint32_t used = rootSize;
    for (int symbol = 0; symbol < n; symbol++) {
        int len = lengths[symbol];
        if (len <= rootBits) continue;
        uint32_t prefix = reversed[symbol] & rootMask;
        uint32_t j = deeperBits[prefix];
        if (deeperOffset[prefix] == 0) {
            if (used + (1u << j) > static_cast<uint32_t>(capacity)) return false;
            deeperOffset[prefix] = static_cast<uint16_t>(used);
            for (uint32_t i = 0; i < 1u << j; i++) table[used + i] = FastInvalid;
            table[prefix] = FastLink | used << 16 | j << 8 | static_cast<uint32_t>(rootBits);
            used += 1u << j;
        }
        uint32_t k = static_cast<uint32_t>(len - rootBits);
        uint32_t entry = entryOf(symbol, k, deflate64);
        uint32_t* deeper = table + deeperOffset[prefix];
        for (uint32_t i = reversed[symbol] >> rootBits; i < 1u << j; i += 1u << k)
            deeper[i] = entry;
    }
    return true;
}

uint32_t CodeLengthEntry(int symbol, uint32_t k, bool) {
    return static_cast<uint32_t>(symbol) << 16 | k << 8 | k;
}

}  // namespace

bool BuildFastTables(uint32_t* lengthTable, const uint8_t* lengths, int n, uint32_t* distanceTable,
                     const uint8_t* distanceLengths, int m, bool deflate64) {
    return BuildFastTable(lengthTable, FastLengthBits, FastLengthEntries, lengths, n, LengthEntry,
                          deflate64) &&
           BuildFastTable(distanceTable, FastDistanceBits, FastDistanceEntries, distanceLengths, m,
                          DistanceEntry, deflate64);
}

void BuildCodeLengthTable(uint32_t* table, const uint8_t* lengths) {
    // No code is longer than the first level, so there is no deeper table to run out of room.
    BuildFastTable(table, CodeLengthBits, 1 << CodeLengthBits, lengths, CodeLengthSymbols,
                   CodeLengthEntry, false);
}
