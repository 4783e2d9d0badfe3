// Traditional zip encryption: the three keys, the key schedule and the key-stream byte.
#pragma once
#include <cstdint>

#include "archive/crc32.h"
#include "archive/state.h"
#include "volumes/aes_cipher.h"

// The key schedule on a given set of keys; the forms without one work on `sfx.keys`.
inline void UpdateKeys(CipherKeys& k, uint8_t p) {
    k.key0 = Crc32Step(k.key0, p);
    k.key1 = k.key1 + (k.key0 & 0xFF);
    k.key1 = k.key1 * 134775813u + 1;
    k.key2 = Crc32Step(k.key2, static_cast<uint8_t>(k.key1 >> 24));
}

inline uint8_t DecryptByte(const CipherKeys& k) {
    uint16_t t = static_cast<uint16_t>((k.key2 & 0xFFFF) | 2);
    return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1)) >> 8);
}

inline uint8_t DecipherByte(CipherKeys& k, uint8_t c) {
    uint8_t plain = c ^ DecryptByte(k);
    UpdateKeys(k, plain);
    return plain;
}

inline void UpdateKeys(uint8_t p) { UpdateKeys(sfx.keys, p); }

// The next key-stream byte; the keys do not change.
inline uint8_t DecryptByte() { return DecryptByte(sfx.keys); }

// The per-byte rule shared by the password test, the stored copy and the inflate source:
// the key-stream byte is taken before the keys advance, and they advance with the plain byte.
inline uint8_t DecipherByte(uint8_t c) { return DecipherByte(sfx.keys, c); }

// The per-byte rule over count bytes in place, in order. The keys stay in locals meanwhile:
// written back after every byte they would put a store and a load into the chain that links
// one byte to the next.
inline void DecipherBytes(uint8_t* data, long count) {
    CipherKeys k = sfx.keys;
    for (long i = 0; i < count; i++) data[i] = DecipherByte(k, data[i]);
    sfx.keys = k;
}

// The current entry's cipher over count input bytes in place, in stream order.
inline void DecipherInput(uint8_t* data, long count) {
    if (sfx.encrypted == CipherAes)
        AesDecipherBytes(data, count);
    else
        DecipherBytes(data, count);
}

// The value whose most significant byte the decrypted header's byte 11 must equal: the
// local CRC-32, or, for an entry with flag bit 3 (sizes and CRC in a data descriptor), the
// local modification time in the high half, since encrypting tools put its high byte there.
inline uint32_t PasswordCheckValue(uint16_t localFlags, uint32_t localCrc, uint16_t localTime) {
    return (localFlags & 0x0008) ? static_cast<uint32_t>(localTime) << 16 : localCrc;
}

// Initialises the keys from `password` and tests the 12-byte header (never changed) against
// the most significant byte of check (see PasswordCheckValue).
bool CheckPassword(const uint8_t header[12], uint32_t check);
// The password protocol of one encrypted entry: the remembered password, else each one the
// user types, until test accepts the one in `password`; false when the user cancelled.
bool UnlockWith(const char* entryName, bool (*test)(const void* context), const void* context);
// The protocol with the traditional test (CheckPassword).
bool UnlockEntry(const char* entryName, const uint8_t header[12], uint32_t check);

// Overwrites a buffer that held a password, in a way the compiler keeps.
void ClearSecret(void* buffer, int size);
