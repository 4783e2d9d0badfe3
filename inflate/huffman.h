// The canonical Huffman codes of a deflate stream: what their symbols stand for, and which
// lists of code lengths make a code the decoder accepts. The lookup tables themselves are
// the packed ones of inflate/fast_tables.h.
#pragma once
#include <cstdint>

constexpr int MaxCodeLength = 15;
constexpr int MaxSymbols = 288;

// Bases and extra-bit counts of the length symbols 257..287 and the distance symbols 0..31.
// Symbols 286 and 287 have no length (their extra count of 99 marks them). Deflate64 differs
// in symbol 285 (base 3 and 16 extra bits instead of 258 alone) and adds the distance symbols
// 30 and 31 (14 extra bits), which deflate's 30-symbol codes never reach.
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtra[31];
extern const uint16_t Length64Base[31];
extern const uint16_t Length64Extra[31];
extern const uint16_t DistanceBase[32];
extern const uint16_t DistanceExtra[32];

enum : int { CodeComplete = 0, CodeIncomplete = 1, CodeOverSubscribed = 2 };

// Checks the n code lengths (0..15, 0: no code) against the code space. CodeComplete also for
// lengths that are all 0 (every lookup then meets an invalid code) and for a code whose longest
// length is 1 (one code of one bit, which a block with a single distance uses); otherwise
// CodeIncomplete when bit patterns are left free, CodeOverSubscribed when the lengths ask for
// more patterns than there are.
int CheckCodeLengths(const uint8_t* lengths, int n);

// Counts the n lengths by value with the symbols taken in four quarters side by side, each
// with counters of its own, so that a run of equal lengths does not wait on one counter's
// previous increment: counts[q][len] counts the symbols q * quarter up to (q + 1) * quarter of
// that length. Gives the quarter, (n + 3) / 4.
inline int CountLengthsByQuarter(const uint8_t* lengths, int n, int counts[4][MaxCodeLength + 1]) {
    const int quarter = (n + 3) / 4;
    for (int q = 0; q < 4; q++)
        for (int len = 0; len <= MaxCodeLength; len++) counts[q][len] = 0;
    // Whole rows while the last quarter has symbols, then the few left of the others.
    int i = 0;
    for (; i < n - 3 * quarter; i++)
        for (int q = 0; q < 4; q++) counts[q][lengths[q * quarter + i]]++;
    for (; i < quarter; i++)
        for (int q = 0; q < 3; q++)
            if (q * quarter + i < n) counts[q][lengths[q * quarter + i]]++;
    return quarter;
}
