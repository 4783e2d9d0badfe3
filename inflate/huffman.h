// Multi-level lookup tables for the canonical Huffman codes of a deflate stream.
//
// A tree is a chain of table blocks. A table of j index bits is one block of 2^j + 1
// entries: entry 0 links to the block allocated next for the same tree (nullptr for the
// last), and the table proper starts at entry 1, which is where every reference points.
// The chain starts with the first-level table, so the tree is released by walking it.
#pragma once
#include <cstdint>

// `op` of an entry:
//   0..14   a length or distance: `op` extra bits follow the code, `value` is the base
//   16      the same with 16 extra bits (Deflate64's length symbol 285)
//   15      a simple symbol of 256 or more (the end of block), `value` is the symbol
//   17      a simple symbol below 256 (a literal, or a code-length symbol), `value` is it
//   18..33  a link: drop `bits`, then index `table` with `op` - 17 further bits
//   99      no code has this bit pattern, or its symbol is not allowed
enum : uint8_t {
    OpEndOfBlock = 15,
    OpLiteral = 17,
    OpLinkBase = 17,
    OpInvalid = 99,
};

// The three small fields come first, so one 32-bit read takes them all.
struct DecodeEntry {
    uint8_t op;
    uint8_t bits;    // bits to drop: the code's bits at this level, or for a link the lookup bits
    uint16_t value;  // symbol or base value
    DecodeEntry* table;  // link: the deeper table; entry 0 of a block: the next block
};

constexpr int MaxCodeLength = 15;
constexpr int MaxSymbols = 288;
constexpr int LiteralLookupBits = 9;   // first-level bits of a dynamic literal/length table
constexpr int DistanceLookupBits = 6;  // first-level bits of a dynamic distance table

// Bases and extra-bit counts of the length symbols 257..287 and the distance symbols 0..31.
// Symbols 286 and 287 carry 99 extra bits, so they decode as invalid codes. Deflate64 differs
// in symbol 285 (base 3 and 16 extra bits instead of 258 alone) and adds the distance symbols
// 30 and 31 (14 extra bits), which deflate's 30-symbol trees never reach.
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtra[31];
extern const uint16_t Length64Base[31];
extern const uint16_t Length64Extra[31];
extern const uint16_t DistanceBase[32];
extern const uint16_t DistanceExtra[32];

// Builds the tree of n code lengths (0..15, 0: no code). Symbols below simpleCount stand for
// themselves; symbol simpleCount + m takes base[m] and extra[m]. requestedBits is the first
// level's width, raised to the shortest and lowered to the longest length; the width used
// is stored in *lookupBits.
// 0: complete code (also: all lengths 0, giving *table = nullptr and 0 bits; and a code
//    whose longest length is 1); 1: incomplete, built, free patterns decode as op 99;
// 2: over-subscribed lengths, nothing allocated; 3: out of memory, nothing left allocated.
// The caller frees the tree after results 0 and 1.
int BuildDecodeTable(const uint8_t* lengths, int n, int simpleCount, const uint16_t* base,
                     const uint16_t* extra, int requestedBits, DecodeEntry** table,
                     int* lookupBits);

// Releases every block of the tree (nullptr allowed); returns 0.
int FreeDecodeTable(DecodeEntry* table);
