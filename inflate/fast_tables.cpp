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

// What a symbol's entry says, for a code with k bits at its level: the entry makers are
// template arguments, so each table's fill loops have their entry inlined.
struct LengthEntry {
    bool deflate64;
    uint32_t operator()(int symbol, uint32_t k) const {
        if (symbol < 256)
            return FastLiteral | static_cast<uint32_t>(symbol) << 16 | FastLengthBits << 8 | k;
        if (symbol == 256) return FastEndOfBlock | k << 8 | k;
        if (symbol >= 286) return FastInvalid;
        const uint16_t* base = deflate64 ? Length64Base : LengthBase;
        const uint16_t* extra = deflate64 ? Length64Extra : LengthExtra;
        return static_cast<uint32_t>(base[symbol - 257]) << 16 | k << 8 | (k + extra[symbol - 257]);
    }
};

struct DistanceEntry {
    uint32_t operator()(int symbol, uint32_t k) const {
        return static_cast<uint32_t>(DistanceBase[symbol]) << 16 | k << 8 |
               (k + DistanceExtra[symbol]);
    }
};

struct CodeLengthEntry {
    uint32_t operator()(int symbol, uint32_t k) const {
        return static_cast<uint32_t>(symbol) << 16 | k << 8 | k;
    }
};

// Fills table (capacity entries, a first level of rootBits) for the n lengths. Bit patterns no
// code has become FastInvalid. False when the deeper tables would not fit.
template <typename EntryOf>
bool BuildFastTable(uint32_t* table, int rootBits, int capacity, const uint8_t* lengths, int n,
                    EntryOf entryOf) {
    // The symbols are counted and then sorted in four quarters side by side (see
    // CountLengthsByQuarter).
    int counts[4][MaxCodeLength + 1];
    const int quarter = CountLengthsByQuarter(lengths, n, counts);
    // The first code of each length, and where its codes start in canonical order (by length,
    // then symbol), the order in which the codes of each length are handed out. A complete
    // code leaves no bit pattern free, so nothing needs marking invalid first.
    uint32_t first[MaxCodeLength + 1] = {};
    int start[MaxCodeLength + 2] = {};
    uint32_t code = 0;
    int left = 1;
    int previous = 0;  // codes of the length before
    for (int len = 1; len <= MaxCodeLength; len++) {
        int count = counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len];
        code = (code + previous) << 1;
        first[len] = code;
        start[len + 1] = start[len] + count;
        left = left * 2 - count;
        previous = count;
    }
    const bool complete = left == 0;
    const int coded = start[MaxCodeLength + 1];
    // Each quarter's symbols of a length go behind the earlier quarters' ones; unused symbols
    // behind all coded ones, where nothing reads them.
    int place[4][MaxCodeLength + 1];
    int unused = coded;
    for (int q = 0; q < 4; q++) {
        place[q][0] = unused;
        unused += counts[q][0];
    }
    for (int len = 1; len <= MaxCodeLength; len++)
        for (int q = 0, at = start[len]; q < 4; at += counts[q][len], q++) place[q][len] = at;
    uint16_t sorted[MaxSymbols];
    for (int i = 0; i < quarter; i++)
        for (int q = 0; q < 4; q++) {
            int symbol = q * quarter + i;
            if (symbol < n) sorted[place[q][lengths[symbol]]++] = static_cast<uint16_t>(symbol);
        }
    const uint32_t rootSize = 1u << rootBits;
    const uint32_t rootMask = rootSize - 1;

    // The first level grows by doubling: before the codes of len bits are placed, its first
    // 2^len entries hold the shorter codes, each repeated, and FastInvalid where none fits.
    // Codes are placed bit-reversed: the first bit in bit 0, as it lies in the bit buffer.
    table[0] = table[1] = FastInvalid;
    int i = 0;
    for (int len = 1; len <= rootBits; len++) {
        if (len > 1) {
            const uint32_t half = 1u << (len - 1);
            // In fixed pieces, which compile to vector moves, not to a string copy.
            if (half >= 16)
                for (uint32_t d = 0; d < half; d += 16) memcpy(table + half + d, table + d, 64);
            else
                for (uint32_t d = 0; d < half; d++) table[half + d] = table[d];
        }
        for (uint32_t c = first[len]; i < start[len + 1]; i++, c++)
            table[Reverse(c, len)] = entryOf(sorted[i], len);
    }
    uint16_t reversed[MaxSymbols];  // of the longer codes, in canonical order
    for (int len = rootBits + 1; len <= MaxCodeLength; len++)
        for (int at = start[len]; at < start[len + 1]; at++)
            reversed[at] = static_cast<uint16_t>(Reverse(first[len] + (at - start[len]), len));

    // The longer codes, in canonical order, share a prefix of rootBits in runs; each run gets a
    // deeper table as wide as its last (longest) code.
    uint32_t used = rootSize;
    while (i < coded) {
        uint32_t prefix = reversed[i] & rootMask;
        int end = i + 1;
        while (end < coded && (reversed[end] & rootMask) == prefix) end++;
        uint32_t j = static_cast<uint32_t>(lengths[sorted[end - 1]] - rootBits);
        if (used + (1u << j) > static_cast<uint32_t>(capacity)) return false;
        uint32_t* deeper = table + used;
        if (!complete)
            for (uint32_t d = 0; d < 1u << j; d++) deeper[d] = FastInvalid;
        table[prefix] = FastLink | used << 16 | j << 8 | static_cast<uint32_t>(rootBits);
        used += 1u << j;
        for (; i < end; i++) {
            uint32_t k = static_cast<uint32_t>(lengths[sorted[i]] - rootBits);
            uint32_t entry = entryOf(sorted[i], k);
            for (uint32_t d = reversed[i] >> rootBits; d < 1u << j; d += 1u << k) deeper[d] = entry;
        }
    }
    return true;
}

}  // namespace

bool BuildFastTables(uint32_t* lengthTable, const uint8_t* lengths, int n, uint32_t* distanceTable,
                     const uint8_t* distanceLengths, int m, bool deflate64) {
    return BuildFastTable(lengthTable, FastLengthBits, FastLengthEntries, lengths, n,
                          LengthEntry{deflate64}) &&
           BuildFastTable(distanceTable, FastDistanceBits, FastDistanceEntries, distanceLengths, m,
                          DistanceEntry{});
}

void BuildCodeLengthTable(uint32_t* table, const uint8_t* lengths) {
    // No code is longer than the first level, so there is no deeper table to run out of room.
    BuildFastTable(table, CodeLengthBits, 1 << CodeLengthBits, lengths, CodeLengthSymbols,
                   CodeLengthEntry{});
}
