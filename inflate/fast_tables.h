// Packed lookup tables of a block's codes, built from its code lengths once CheckCodeLengths
// accepted them, one 32-bit word an entry; both symbol paths decode through them:
//
//   bits 0-7    bits to drop when the entry is taken: the code's bits at this level plus the
//               extra bits of a length or distance, which therefore leave in the same shift;
//               for a link, the first level's index bits
//   bits 8-11   the code's bits at this level, where the extra bits start; for a link, the
//               index bits of the deeper table
//   bit 13      end of block (literal/length only)
//   bit 14      a link: the deeper table starts at the entry the value gives
//   bit 15      no code has this bit pattern, or its symbol is not allowed
//   bits 16-31  the value: base of a length or distance, offset of a deeper table
//
// A literal has bit 31 set, so that it is a negative word, its byte in bits 16-23 and no extra
// bits: bits 0-7 are its code's bits and bits 8-15 hold FastLengthBits, so that its two low
// bytes give where the next code's first-level index starts and how wide it is (one BEXTR on
// the fast path). Its bits 13-15 are clear.
//
// A first-level table of 11 bits takes every literal/length code of 11 bits or fewer in one
// lookup (8 bits for distances); the longer codes go through one deeper table, which follows
// the first level in the same array. The code-length code (7 bits at most) has a first level
// only, its entries' values the symbols 0..18.
#pragma once
#include <cstdint>

constexpr int FastLengthBits = 11;
constexpr int FastDistanceBits = 8;
constexpr int CodeLengthBits = 7;
constexpr int CodeLengthSymbols = 19;
// First level plus room for the deeper tables of any complete code: a deeper table of 2^j
// entries under a complete code holds at least j + 1 codes, so 286 literal/length codes need
// at most 286 * 16 / 5 deeper entries, and 32 distance codes at most 4 tables of 128.
constexpr int FastLengthEntries = (1 << FastLengthBits) + 1024;
constexpr int FastDistanceEntries = (1 << FastDistanceBits) + 512;

enum : uint32_t {
    FastEndOfBlock = 1u << 13,
    FastLink = 1u << 14,
    FastInvalid = 1u << 15,
    FastSpecial = FastEndOfBlock | FastLink | FastInvalid,
    FastLiteral = 1u << 31,
};

// The literal/length table of n lengths (symbols 286 and 287 invalid) and the distance table
// of m lengths; deflate64 chooses its length symbol 285. False when a table would not fit,
// which only a code that CheckCodeLengths refuses can cause.
bool BuildFastTables(uint32_t* lengthTable, const uint8_t* lengths, int n, uint32_t* distanceTable,
                     const uint8_t* distanceLengths, int m, bool deflate64);

// The table of 2^CodeLengthBits entries of the code-length code's 19 lengths.
void BuildCodeLengthTable(uint32_t* table, const uint8_t* lengths);
