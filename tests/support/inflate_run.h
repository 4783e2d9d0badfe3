// Runs the inflate decoder of the program on raw deflate bytes, as ExtractEntry would set it
// up: the bytes in a file read through the archive handle, the output in a real file.
#pragma once
#include <cstdint>
#include <string>

struct InflateRun {
    int16_t result = 0;
    std::string output;
};

// Decodes stream; limit is the entry's compressed size (-1: the stream's length).
InflateRun RunInflate(const std::string& stream, long limit = -1);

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
