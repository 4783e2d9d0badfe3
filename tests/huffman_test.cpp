// The lookup tables of BuildDecodeTable: results, widths, where codes land, and the chain
// of table blocks, including an allocation failure at every block of a tree.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "inflate/decoder_heap.h"
#include "inflate/fast_tables.h"
#include "inflate/huffman.h"

namespace {

struct Built {
    int result;
    DecodeEntry* table = nullptr;
    int bits = -1;
};

Built Build(const std::vector<uint8_t>& lengths, int simple, const uint16_t* base,
            const uint16_t* extra, int requested) {
    Built b;
    b.result = BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), simple, base,
                                extra, requested, &b.table, &b.bits);
    return b;
}

// The entry a code reaches, walking the tables as the decoder does; code holds the code's
// bits in stream order (first bit in bit 0).
const DecodeEntry& Lookup(const DecodeEntry* table, int bits, uint32_t code) {
    const DecodeEntry* e = &table[code & ((1u << bits) - 1)];
    while (e->op > OpLinkBase && e->op != OpInvalid) {
        code >>= e->bits;
        e = &e->table[code & ((1u << (e->op - OpLinkBase)) - 1)];
    }
    return *e;
}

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

TEST(Huffman, AllLengthsZeroGiveAnEmptyTree) {
    Built b = Build(std::vector<uint8_t>(30, 0), 0, DistanceBase, DistanceExtra, 6);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.table, nullptr);
    EXPECT_EQ(b.bits, 0);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
    EXPECT_EQ(FreeDecodeTable(nullptr), 0);
}

TEST(Huffman, OneCodeOfLengthOneIsComplete) {
    std::vector<uint8_t> lengths(30, 0);
    lengths[3] = 1;
    Built b = Build(lengths, 0, DistanceBase, DistanceExtra, 6);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.bits, 1);
    EXPECT_EQ(b.table[0].op, 0);  // distance symbol 3: no extra bits, base 4
    EXPECT_EQ(b.table[0].value, 4);
    EXPECT_EQ(b.table[0].bits, 1);
    EXPECT_EQ(b.table[1].op, OpInvalid);
    EXPECT_EQ(DecoderBlocksInUse(), 1);
    FreeDecodeTable(b.table);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

TEST(Huffman, OverSubscribedLengthsAllocateNothing) {
    DecodeEntry* untouched = reinterpret_cast<DecodeEntry*>(0x1234);
    Built b;
    b.table = untouched;
    std::vector<uint8_t> lengths = {1, 1, 1};
    b.result = BuildDecodeTable(lengths.data(), 3, 3, nullptr, nullptr, 7, &b.table, &b.bits);
    EXPECT_EQ(b.result, 2);
    EXPECT_EQ(b.table, untouched);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

TEST(Huffman, FixedDistanceCodeIsIncompleteWithTwoFreePatterns) {
    Built b = Build(std::vector<uint8_t>(30, 5), 0, DistanceBase, DistanceExtra, 5);
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(b.bits, 5);
    EXPECT_EQ(b.table[0b01111].op, OpInvalid);  // 11110 in stream order
    EXPECT_EQ(b.table[0b11111].op, OpInvalid);  // 11111
    for (int symbol = 0; symbol < 30; symbol++) {
        const DecodeEntry& e =
            Lookup(b.table, b.bits, StreamCode(std::vector<uint8_t>(30, 5), symbol));
        EXPECT_EQ(e.op, DistanceExtra[symbol]);
        EXPECT_EQ(e.value, DistanceBase[symbol]);
    }
    FreeDecodeTable(b.table);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

TEST(Huffman, FixedLiteralLengthCodeUsesDeeperTables) {
    std::vector<uint8_t> lengths = FixedLengths();
    Built b = Build(lengths, 257, LengthBase, LengthExtra, 7);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.bits, 7);
    // Links from the first level: 1 further bit for the 8-bit codes, 2 for the 9-bit ones.
    const DecodeEntry& eight = b.table[StreamCode(lengths, 0) & 0x7F];
    EXPECT_EQ(eight.op, OpLinkBase + 1);
    EXPECT_EQ(eight.bits, 7);
    const DecodeEntry& nine = b.table[StreamCode(lengths, 200) & 0x7F];
    EXPECT_EQ(nine.op, OpLinkBase + 2);
    for (int symbol = 0; symbol < 288; symbol++) {
        const DecodeEntry& e = Lookup(b.table, b.bits, StreamCode(lengths, symbol));
        EXPECT_EQ(e.bits, lengths[symbol] > 7 ? lengths[symbol] - 7 : lengths[symbol]) << symbol;
        if (symbol < 256) {
            EXPECT_EQ(e.op, OpLiteral);
            EXPECT_EQ(e.value, symbol);
        } else if (symbol == 256) {
            EXPECT_EQ(e.op, OpEndOfBlock);
        } else if (symbol >= 286) {
            EXPECT_EQ(e.op, OpInvalid) << symbol;
        } else {
            EXPECT_EQ(e.op, LengthExtra[symbol - 257]);
            EXPECT_EQ(e.value, LengthBase[symbol - 257]);
        }
    }
    FreeDecodeTable(b.table);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

TEST(Huffman, LookupBitsFollowTheShortestAndLongestCodes) {
    // 288 codes of 10 bits: the first level takes 10 bits though 9 were asked.
    Built wide = Build(std::vector<uint8_t>(288, 10), 257, LengthBase, LengthExtra, 9);
    EXPECT_EQ(wide.result, 1);
    EXPECT_EQ(wide.bits, 10);
    FreeDecodeTable(wide.table);
    // 64 codes of 6 bits: a 6-bit table.
    Built narrow = Build(std::vector<uint8_t>(64, 6), 64, nullptr, nullptr, 9);
    EXPECT_EQ(narrow.result, 0);
    EXPECT_EQ(narrow.bits, 6);
    FreeDecodeTable(narrow.table);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

TEST(Huffman, LongerCodesGoToADeeperTableOfTheRightWidth) {
    std::vector<uint8_t> lengths = {1, 2, 3, 3};
    Built b = Build(lengths, 4, nullptr, nullptr, 2);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.bits, 2);
    EXPECT_EQ(b.table[0].value, 0);
    EXPECT_EQ(b.table[2].value, 0);
    EXPECT_EQ(b.table[1].value, 1);
    EXPECT_EQ(b.table[3].op, OpLinkBase + 1);
    EXPECT_EQ(b.table[3].table[0].value, 2);
    EXPECT_EQ(b.table[3].table[1].value, 3);
    // The chain: the first-level block links to the deeper one, which ends it.
    EXPECT_EQ((b.table - 1)->table, b.table[3].table);
    EXPECT_EQ((b.table[3].table - 1)->table, nullptr);
    EXPECT_EQ(DecoderBlocksInUse(), 2);
    FreeDecodeTable(b.table);
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

// Every allocation of the fixed literal/length tree fails in turn: result 3, nothing left.
TEST(Huffman, AllocationFailureLeavesNothingAllocated) {
    std::vector<uint8_t> lengths = FixedLengths();
    long n = 0;
    while (true) {
        FailDecoderAllocationsAfter(n);
        Built b = Build(lengths, 257, LengthBase, LengthExtra, 7);
        FailDecoderAllocationsAfter(-1);
        if (b.result == 0) {
            FreeDecodeTable(b.table);
            break;
        }
        EXPECT_EQ(b.result, 3) << n;
        EXPECT_EQ(DecoderBlocksInUse(), 0) << n;
        n++;
    }
    EXPECT_GT(n, 1);  // the failure also struck deeper tables
    EXPECT_EQ(DecoderBlocksInUse(), 0);
}

// Random complete and incomplete codes, with lookup bits down to 1 so that codes pass
// through several deeper levels: every symbol decodes to itself through the tables.
TEST(Huffman, EverySymbolOfRandomCodesDecodes) {
    unsigned seed = 1;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; round++) {
        int n = 2 + next() % 287;
        std::vector<uint8_t> lengths(n);
        for (uint8_t& l : lengths) l = next() % 3 == 0 ? 0 : 1 + next() % 15;
        Built b = Build(lengths, n, nullptr, nullptr, 1 + next() % 9);
        if (b.result >= 2) continue;
        for (int symbol = 0; symbol < n; symbol++) {
            if (!lengths[symbol]) continue;
            const DecodeEntry& e = Lookup(b.table, b.bits, StreamCode(lengths, symbol));
            ASSERT_EQ(e.value, symbol) << round;
        }
        FreeDecodeTable(b.table);
        ASSERT_EQ(DecoderBlocksInUse(), 0);
    }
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
                EXPECT_EQ(e, FastLiteral | uint32_t(symbol) << 16 | k) << symbol;
            } else if (symbol == 256) {
                EXPECT_EQ(e, FastEndOfBlock | k);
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
        check(lengths, distances, round % 2);
    }
}

}  // namespace
