// Building and releasing the lookup tables of one Huffman code.
#include "inflate/huffman.h"

#include "inflate/decoder_heap.h"

const uint16_t LengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                 17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t Length64Base[31] = {3,  4,   5,   6,   7,   8,   9,  10, 11, 13, 15,
                                   17, 19,  23,  27,  31,  35,  43, 51, 59, 67, 83,
                                   99, 115, 131, 163, 195, 227, 3,  0,  0};
const uint16_t Length64Extra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2, 2,
                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99};
const uint16_t DistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                   17,   25,   33,   49,    65,    97,    129,   193,
                                   257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                   4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint16_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

namespace {
constexpr int MaxLevels = 16;
constexpr int CountSlots = MaxCodeLength + 2;  // lengths 0..16
}  // namespace

int BuildDecodeTable(const uint8_t* lengths, int n, int simpleCount, const uint16_t* base,
                     const uint16_t* extra, int requestedBits, DecodeEntry** table,
                     int* lookupBits) {
    // Codes per length.
    int count[CountSlots] = {};
    for (int i = 0; i < n; i++) count[lengths[i]]++;
    if (count[0] == n) {
        *table = nullptr;
        *lookupBits = 0;
        return 0;
    }

    int kmin = 1, kmax = CountSlots - 1;
    while (count[kmin] == 0) kmin++;
    while (count[kmax] == 0) kmax--;
    int l = requestedBits;
    if (l < kmin) l = kmin;
    if (l > kmax) l = kmax;
    *lookupBits = l;

    // Check the code and cover its free patterns with dummy codes of the longest length.
    int free = 1 << kmin;
    for (int k = kmin; k < kmax; k++) {
        free -= count[k];
        if (free < 0) return 2;
        free *= 2;
    }
    free -= count[kmax];
    if (free < 0) return 2;
    count[kmax] += free;
    int shortfall = free;

    // The symbols in canonical order: by length, then by symbol.
    int offset[CountSlots];
    offset[1] = 0;
    for (int m = 1; m < kmax; m++) offset[m + 1] = offset[m] + count[m];
    uint16_t values[MaxSymbols];
    int valueCount = 0;
    for (int i = 0; i < n; i++) {
        if (lengths[i] != 0) {
            values[offset[lengths[i]]++] = static_cast<uint16_t>(i);
            valueCount++;
        }
    }

    // Walk the codes in canonical order, each held bit-reversed (its first bit in bit 0),
    // and fill the tables, opening deeper ones for codes longer than the levels above.
    DecodeEntry* current[MaxLevels];  // the table of each level
    int tableSize[MaxLevels];
    uint32_t savedPattern[MaxLevels];  // low `done` bits of the codes that reach each level
    DecodeEntry* lastBlock = nullptr;  // entry 0 of the block allocated last
    uint32_t code = 0;
    int level = -1;
    int done = -l;
    int next = 0;
    savedPattern[0] = 0;
    *table = nullptr;
    for (int k = kmin; k <= kmax; k++) {
        for (int rest = count[k]; rest > 0; rest--) {
            while (k > done + l) {
                level++;
                done += l;
                int limit = kmax - done < l ? kmax - done : l;
                // A table that leads to deeper ones must take l bits, since each level
                // starts l bits after the one above it: at most limit bits, then.
                int j = k - done < limit ? k - done : limit;
                int patterns = 1 << j;
                if (patterns > rest && j < limit) {
                    // Grow the table while the longer codes under this prefix fill it.
                    patterns -= rest;
                    while (true) {
                        j++;
                        if (j == limit) break;
                        patterns *= 2;
                        if (patterns <= count[done + j]) break;
                        patterns -= count[done + j];
                    }
                }
                int size = 1 << j;
                DecodeEntry* block = static_cast<DecodeEntry*>(
                    AllocateDecoderBlock((size + 1) * sizeof(DecodeEntry)));
                if (!block) {
                    FreeDecodeTable(*table);
                    *table = nullptr;
                    return 3;
                }
                block[0].op = 0;
                block[0].bits = 0;
                block[0].value = 0;
                block[0].table = nullptr;
                if (lastBlock)
                    lastBlock->table = block + 1;
                else
                    *table = block + 1;
                lastBlock = block;
                current[level] = block + 1;
                tableSize[level] = size;
                if (level > 0) {
                    savedPattern[level] = code & ((1u << done) - 1);
                    DecodeEntry link;
                    link.op = static_cast<uint8_t>(OpLinkBase + j);
                    link.bits = static_cast<uint8_t>(l);
                    link.value = 0;
                    link.table = block + 1;
                    current[level - 1][code >> (done - l)] = link;
                }
            }

            DecodeEntry entry;
            entry.bits = static_cast<uint8_t>(k - done);
            entry.value = 0;
            entry.table = nullptr;
            if (next >= valueCount) {
                entry.op = OpInvalid;  // a dummy code: a free pattern of an incomplete code
            } else {
                int symbol = values[next++];
                if (symbol < simpleCount) {
                    entry.op = symbol < 256 ? OpLiteral : OpEndOfBlock;
                    entry.value = static_cast<uint16_t>(symbol);
                } else {
                    entry.op = static_cast<uint8_t>(extra[symbol - simpleCount]);
                    entry.value = base[symbol - simpleCount];
                }
            }
            for (uint32_t i = code >> done; i < static_cast<uint32_t>(tableSize[level]);
                 i += 1u << (k - done))
                current[level][i] = entry;

            // The next code of length k, in reversed order.
            uint32_t b = 1u << (k - 1);
            while (code & b) {
                code ^= b;
                b >>= 1;
            }
            code |= b;

            while ((code & ((1u << done) - 1)) != savedPattern[level]) {
                level--;
                done -= l;
            }
        }
    }
    return shortfall != 0 && kmax != 1 ? 1 : 0;
}

int FreeDecodeTable(DecodeEntry* table) {
    while (table) {
        DecodeEntry* block = table - 1;
        table = block->table;
        ReleaseDecoderBlock(block);
    }
    return 0;
}
