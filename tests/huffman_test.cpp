// The check of code lengths, and the packed lookup tables: where every code lands, through a
// deeper table where it is longer than the first level.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "inflate/fast_tables.h"
#include "inflate/huffman.h"

namespace {

// The canonical code of symbol, reversed into stream order, for the given lengths.
uint32_t StreamCode(const std::vector<uint8_t>& lengths, int symbol) {
    int count[16] = {};
    for (uint8_t l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < symbol; s++)
        if (lengths[s] == lengths[symbol]) next[lengths[symbol]]++;
    uint32_t c = next[lengths[symbol]], reversed = 0;
    for (int i = 0; i < lengths[symbol]; i++)
        reversed |= ((c >> i) & 1) << (lengths[symbol] - 1 - i);
    return reversed;
}

std::vector<uint8_t> FixedLengths() {
    std::vector<uint8_t> l(288);
    for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}

// What CheckCodeLengths says of whole lists of lengths.
TEST(Huffman, CheckTellsCompleteIncompleteAndOverSubscribedCodes) {
    auto repeat = [](int n, uint8_t length) { return std::vector<uint8_t>(n, length); };
    std::vector<uint8_t> oneOfOne(30, 0);
    oneOfOne[3] = 1;
    // One code of each length 1..15 and one more of 15 fill the code space exactly.
    std::vector<uint8_t> full;
    for (uint8_t l = 1; l <= 15; l++) full.push_back(l);
    full.push_back(15);
    std::vector<uint8_t> short15(full.begin(), full.end() - 1), over15 = full;
    over15.push_back(15);
    struct Case {
        const char* what;
        std::vector<uint8_t> lengths;
        int result;
    } cases[] = {
        {"all lengths zero", repeat(30, 0), CodeComplete},
        {"one code of length 1", oneOfOne, CodeComplete},
        {"two codes of length 1", {1, 0, 1}, CodeComplete},
        {"three codes of length 1", {1, 1, 1}, CodeOverSubscribed},
        {"the fixed literal/length code", FixedLengths(), CodeComplete},
        {"deflate's fixed distance code", repeat(30, 5), CodeIncomplete},
        {"Deflate64's fixed distance code", repeat(32, 5), CodeComplete},
        {"288 codes of 10 bits", repeat(288, 10), CodeIncomplete},
        {"64 codes of 6 bits", repeat(64, 6), CodeComplete},
        {"1, 2, 3, 3", {1, 2, 3, 3}, CodeComplete},
        {"1, 2, 3", {1, 2, 3}, CodeIncomplete},
        {"one code of length 2", {0, 2}, CodeIncomplete},
        {"lengths 1..15 and 15", full, CodeComplete},
        {"short by one 15-bit pattern", short15, CodeIncomplete},
        {"over by one 15-bit pattern", over15, CodeOverSubscribed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckCodeLengths(c.lengths.data(), int(c.lengths.size())), c.result) << c.what;
}

// The packed entry a code reaches (code in stream order), through a link where there is one;
// *level gets the bits the first level resolved (0, or the root bits after a link).
uint32_t PackedLookup(const uint32_t* table, int rootBits, uint32_t code, uint32_t* level) {
    uint32_t e = table[code & ((1u << rootBits) - 1)];
    *level = 0;
    if (!(e & FastLink)) return e;
    *level = e & 0xFF;
    code >>= e & 0xFF;
    return table[(e >> 16) + (code & ((1u << ((e >> 8) & 0xF)) - 1))];
}

// Every symbol of the fixed codes and of random complete codes reaches its own entry in the
// packed tables; symbols 286 and 287 and the free distance patterns are invalid.
TEST(FastTables, EverySymbolReachesItsEntry) {
    std::vector<uint32_t> lengthTable(FastLengthEntries), distanceTable(FastDistanceEntries);
    auto check = [&](const std::vector<uint8_t>& lengths, const std::vector<uint8_t>& distances,
                     bool deflate64) {
        ASSERT_TRUE(BuildFastTables(lengthTable.data(), lengths.data(), int(lengths.size()),
                                    distanceTable.data(), distances.data(), int(distances.size()),
                                    deflate64));
        for (int symbol = 0; symbol < int(lengths.size()); symbol++) {
            if (!lengths[symbol]) continue;
            uint32_t level;
            uint32_t e = PackedLookup(lengthTable.data(), FastLengthBits,
                                      StreamCode(lengths, symbol), &level);
            uint32_t k = lengths[symbol] - level;
            if (symbol < 256) {
                EXPECT_EQ(e, FastLiteral | uint32_t(symbol) << 16 | FastLengthBits << 8 | k)
                    << symbol;
            } else if (symbol == 256) {
                EXPECT_EQ(e, FastEndOfBlock | k << 8 | k);
            } else if (symbol >= 286) {
                EXPECT_TRUE(e & FastInvalid) << symbol;
            } else {
                const uint16_t* base = deflate64 ? Length64Base : LengthBase;
                const uint16_t* extra = deflate64 ? Length64Extra : LengthExtra;
                EXPECT_EQ(e >> 16, base[symbol - 257]) << symbol;
                EXPECT_EQ((e >> 8) & 0xFF, k) << symbol;
                EXPECT_EQ(e & 0xFF, k + extra[symbol - 257]) << symbol;
            }
        }
        for (int symbol = 0; symbol < int(distances.size()); symbol++) {
            if (!distances[symbol]) continue;
            uint32_t level;
            uint32_t e = PackedLookup(distanceTable.data(), FastDistanceBits,
                                      StreamCode(distances, symbol), &level);
            uint32_t k = distances[symbol] - level;
            EXPECT_EQ(e,
                      uint32_t(DistanceBase[symbol]) << 16 | k << 8 | (k + DistanceExtra[symbol]))
                << symbol;
        }
    };
    check(FixedLengths(), std::vector<uint8_t>(30, 5), false);
    EXPECT_TRUE(distanceTable[0b01111] & FastInvalid);  // 11110 in stream order
    EXPECT_TRUE(distanceTable[0b11111] & FastInvalid);
    check(FixedLengths(), std::vector<uint8_t>(32, 5), true);

    // Random complete codes of up to 15 bits, many with codes past the first level.
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // A complete code of n lengths: split random leaves of a one-leaf tree, then shuffle.
    auto randomCode = [&](int n) {
        std::vector<uint8_t> lengths(1, 0);
        while (int(lengths.size()) < n) {
            uint8_t& leaf = lengths[next() % lengths.size()];
            if (leaf == 15) continue;
            leaf++;
            lengths.push_back(leaf);
        }
        for (int i = n - 1; i > 0; i--) std::swap(lengths[i], lengths[next() % (i + 1)]);
        return lengths;
    };
    for (int round = 0; round < 100; round++) {
        std::vector<uint8_t> lengths = randomCode(257 + next() % 30);
        std::vector<uint8_t> distances = randomCode(2 + next() % 29);
        ASSERT_EQ(CheckCodeLengths(lengths.data(), int(lengths.size())), CodeComplete);
        check(lengths, distances, round % 2);
    }

    // The degenerate distance codes a block may have: none at all, and one of one bit.
    std::vector<uint8_t> none(30, 0), one(30, 0);
    one[3] = 1;
    check(FixedLengths(), none, false);
    for (int i = 0; i < 1 << FastDistanceBits; i++) ASSERT_TRUE(distanceTable[i] & FastInvalid);
    check(FixedLengths(), one, false);
    for (int i = 0; i < 1 << FastDistanceBits; i++)
        ASSERT_EQ(distanceTable[i] & FastInvalid, i % 2 ? FastInvalid : 0u) << i;
}

// Every symbol of random code-length codes (lengths up to 7, some codes incomplete) reaches
// its own entry, and the free patterns of an incomplete one are invalid.
TEST(FastTables, CodeLengthTableHoldsEverySymbol) {
    unsigned seed = 3;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<uint32_t> table(1 << CodeLengthBits);
    int incomplete = 0;
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> lengths(CodeLengthSymbols);
        for (uint8_t& l : lengths) l = next() % 2 ? 0 : 1 + next() % 7;
        if (CheckCodeLengths(lengths.data(), CodeLengthSymbols) == CodeOverSubscribed) continue;
        BuildCodeLengthTable(table.data(), lengths.data());
        std::vector<bool> reached(table.size());
        for (int symbol = 0; symbol < CodeLengthSymbols; symbol++) {
            if (!lengths[symbol]) continue;
            uint32_t code = StreamCode(lengths, symbol);
            uint32_t e = table[code];
            ASSERT_EQ(e, uint32_t(symbol) << 16 | uint32_t(lengths[symbol]) * 0x101) << round;
            for (uint32_t i = code; i < table.size(); i += 1u << lengths[symbol]) reached[i] = true;
        }
        for (size_t i = 0; i < table.size(); i++)
            if (!reached[i]) {
                ASSERT_TRUE(table[i] & FastInvalid) << round;
                incomplete++;
            }
    }
    EXPECT_GT(incomplete, 0);
}

}  // namespace
