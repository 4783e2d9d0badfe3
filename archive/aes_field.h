// The 0x9901 extra field of a WinZip AES entry (method 99), read by the stub and by mksfx:
// version (16; 1 AE-1, 2 AE-2), vendor "AE", strength (8; 1, 2, 3 for 128, 192, 256-bit
// keys), the method of the data (16). The entry's data is the salt (half the key's length),
// a 2-byte password verifier, the encrypted data and a 10-byte authentication code.
#pragma once
#include <cstdint>

constexpr uint16_t AesMethod = 99;
constexpr int AesVerifierSize = 2;
constexpr int AesCodeSize = 10;

struct AesField {
    uint8_t strength;  // 1..3; 0 when the entry has no such field
    uint16_t version;  // 1 AE-1, 2 AE-2
    uint16_t method;   // the compression method of the data
};

inline int AesSaltSize(uint8_t strength) { return 4 + 4 * strength; }
// Salt and verifier: what stands in front of the encrypted data.
inline int AesHeaderSize(uint8_t strength) { return AesSaltSize(strength) + AesVerifierSize; }

// The field in the length bytes of extra data, or strength 0 when there is none (or one that
// is not WinZip's).
inline AesField FindAesField(const uint8_t* extra, uint32_t length) {
    for (uint32_t at = 0; at + 4 <= length;) {
        uint32_t tag = extra[at] | extra[at + 1] << 8, size = extra[at + 2] | extra[at + 3] << 8;
        const uint8_t* data = extra + at + 4;
        if (at + 4 + size > length) break;
        if (tag == 0x9901 && size >= 7 && data[2] == 'A' && data[3] == 'E' && data[4] >= 1 &&
            data[4] <= 3)
            return {data[4], static_cast<uint16_t>(data[0] | data[1] << 8),
                    static_cast<uint16_t>(data[5] | data[6] << 8)};
        at += 4 + size;
    }
    return {0, 0, 0};
}
