// WinZip AES encryption (AE-1 and AE-2) of one entry, over Nettle's AES, HMAC-SHA1 and
// PBKDF2.
//
//   See archive/aes_field.h for the entry's layout. PBKDF2-HMAC-SHA1 over the salt, 1000
//   rounds, gives the AES key, the HMAC key and the verifier, in that order. The data is AES
//   in counter mode, the counter a 16-byte little-endian number from 1; the code is the first
//   10 bytes of the HMAC-SHA1 of the encrypted data. An AE-2 entry's CRC-32 is 0 and is not
//   checked.
#pragma once
#include <cstdint>

#include "archive/aes_field.h"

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
