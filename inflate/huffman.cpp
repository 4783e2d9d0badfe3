// The symbol tables of deflate's codes and the check of their code lengths (RFC 1951, 3.2.2).
#include "inflate/huffman.h"

// Supplies the bases and extra-bit counts that the table builder packs into its entries, and
// decides whether code lengths fit the code space. The length arrays are indexed from symbol 257.
// CheckCodeLengths must accept a list before tables are built from it.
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
// Each range begins where the previous one ends; the last reaches 49153 + 16383 = 65536.
const uint16_t DistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                   17,   25,   33,   49,    65,    97,    129,   193,
                                   257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                   4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint16_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

int CheckCodeLengths(const uint8_t* lengths, int n) {
    int counts[4][MaxCodeLength + 1];
    CountLengthsByQuarter(lengths, n, counts);
    int count[MaxCodeLength + 1];
    for (int k = 0; k <= MaxCodeLength; k++)
        count[k] = counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
    // Patterns still free at each length: each one left at length k is two at length k + 1.
    int free = 1;
    int longest = 0;
    for (int k = 1; k <= MaxCodeLength; k++) {
        // Lengths 1, 2, 2 leave 2 - 1 = 1, then 2 - 2 = 0, and 0 from there on.
        free = free * 2 - count[k];
        // No longer length can win patterns back, so a negative value is final.
        if (free < 0) return CodeOverSubscribed;
        if (count[k]) longest = k;
    }
    // A lone one-bit code ends with 16384 patterns free and still passes; three of them fail
    // above.
    if (longest <= 1) return CodeComplete;
    return free == 0 ? CodeComplete : CodeIncomplete;
}
