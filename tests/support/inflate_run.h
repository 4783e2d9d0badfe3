// Runs the inflate decoder of the program on raw deflate bytes, as ExtractEntry would set it
// up: the bytes in a file read through the archive handle, the output in a real file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InflateRun {
    int16_t result = 0;
    std::string output;
};

// Decodes stream (as Deflate64 when deflate64 is set); limit is the entry's compressed size
// (-1: the stream's length).
InflateRun RunInflate(const std::string& stream, long limit = -1, bool deflate64 = false);

// Writes deflate bit fields least significant bit first, as the stream carries them.
class BitWriter {
  public:
    void Bits(uint32_t value, int count);
    // A Huffman code of the given length, sent first bit first (codes are stored reversed).
    void Code(uint32_t code, int length);
    void AlignToByte();
    void Byte(uint8_t b) { Bits(b, 8); }
    std::string Finish();  // pads the last byte with zero bits

  private:
    std::string bytes_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// Fixed Huffman codes of RFC 1951: literal/length symbol (0..287) and distance symbol (0..31).
void FixedLiteral(BitWriter& w, int symbol);
void FixedDistance(BitWriter& w, int symbol);
// A match in a fixed block, encoding length (3..258) and distance (1..32768).
void FixedMatch(BitWriter& w, int length, int distance);

// Canonical Huffman codes of RFC 1951 for the given lengths (0: no code), first bit highest.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

// One symbol of the code-length alphabet (0..18) with the value of its extra bits.
struct CodeLengthItem {
    int symbol;
    int extra = 0;
};
// Every length sent as itself.
std::vector<CodeLengthItem> PlainLengths(const std::vector<uint8_t>& lengths);

// The header of a dynamic block: the counts as given (257..288 and 1..32, even invalid ones),
// a complete code-length code (symbols 0..12 of 4 bits, 13..18 of 5 bits, all 19 listed
// unless clLengths gives others), and the items.
void DynamicHeader(BitWriter& w, bool last, int lengthCount, int distanceCount,
                   const std::vector<CodeLengthItem>& items,
                   const std::vector<uint8_t>* clLengths = nullptr);

// Sends symbol with the code of lengths.
void SendSymbol(BitWriter& w, const std::vector<uint8_t>& lengths, int symbol);

// Sends a match with the given codes: the length symbol and distance symbol are chosen from
// length and distance as RFC 1951 does.
void SendMatch(BitWriter& w, const std::vector<uint8_t>& lengthCode,
               const std::vector<uint8_t>& distanceCode, int length, int distance);

// What a sequence of literals (0..255) and matches (length << 16 | distance, marked by
// bit 31) expands to after prefix.
std::string Expand(const std::string& prefix, const std::vector<uint32_t>& items);
inline uint32_t MatchItem(int length, int distance) {
    return 0x80000000u | static_cast<uint32_t>(length) << 16 | static_cast<uint32_t>(distance);
}
