// CRC-32 of the bytes written for an entry (by carry-less multiplication where the processor
// has it, 128, 256 or 512 bits at a time, else sixteen bytes a step by tables), and the
// byte-at-a-time table the traditional cipher's keys use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The standard CRC-32 table of the reflected polynomial 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> Crc32Table = MakeCrc32Table();

inline uint32_t Crc32Step(uint32_t crc, uint8_t b) {
    return (crc >> 8) ^ Crc32Table[(crc ^ b) & 0xFF];
}

// The CRC-32 of the bytes seen so far (crc, 0 for none) extended over size more bytes.
// Takes the widest way this processor offers.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);

// The ways to the same result, narrowest first, each only where the processor has its
// instructions; Crc32UpdateBy takes the one given (for tests and measurements).
enum class Crc32Way { Tables, Fold128, Fold256, Fold512 };
bool Crc32WayAvailable(Crc32Way way);
uint32_t Crc32UpdateBy(Crc32Way way, uint32_t crc, const uint8_t* data, size_t size);
