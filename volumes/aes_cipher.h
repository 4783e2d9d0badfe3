// WinZip AES encryption (AE-1 and AE-2) of one entry, over Nettle's AES, HMAC-SHA1 and
// PBKDF2.
//
//   The entry's method is 99 and its extra data holds field 0x9901 of 7 bytes: version (16;
//   1 AE-1, 2 AE-2), vendor "AE", strength (8; 1, 2, 3 for 128, 192, 256-bit keys) and the
//   method of the data (16). Its data is the salt (half the key's length), a 2-byte password
//   verifier, the encrypted data and a 10-byte authentication code; the compressed size
//   counts all four. PBKDF2-HMAC-SHA1 over the salt, 1000 rounds, gives the AES key, the
//   HMAC key and the verifier, in that order. The data is AES in counter mode, the counter a
//   16-byte little-endian number from 1; the code is the first 10 bytes of the HMAC-SHA1 of
//   the encrypted data. An AE-2 entry's CRC-32 is 0 and is not checked.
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

// The 0x9901 field of the length bytes of extra data, or strength 0 when it has none (or one
// that is not WinZip's).
AesField FindAesField(const uint8_t* extra, uint16_t length);

inline int AesSaltSize(uint8_t strength) { return 4 + 4 * strength; }
// Salt and verifier: what stands in front of the encrypted data.
inline int AesHeaderSize(uint8_t strength) { return AesSaltSize(strength) + AesVerifierSize; }

// Derives the keys from `password` and the salt at the start of header (AesHeaderSize bytes)
// and compares the verifier behind it. When it matches, the entry's decryption is ready:
// the counter at 1 and the authentication code at its start.
bool CheckAesPassword(const uint8_t* header, uint8_t strength);
// The password protocol of one AES entry, as for the traditional cipher; false when the user
// cancelled.
bool UnlockAesEntry(const char* entryName, const uint8_t* header, uint8_t strength);

// Adds count encrypted bytes to the authentication code, then deciphers them in place.
void AesDecipherBytes(uint8_t* data, long count);
// True when the code of the bytes deciphered since CheckAesPassword equals code.
bool AesCodeMatches(const uint8_t code[AesCodeSize]);
// Wipes the keys and the cipher's state.
void ForgetAesKeys();
