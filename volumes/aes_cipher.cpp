// WinZip AES: the keys from the password, the counter-mode key stream and the entry's
// authentication code. Nettle does the cipher, the hash and the key derivation.
#include "volumes/aes_cipher.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <cstring>

#include "archive/state.h"
#include "volumes/cipher.h"

namespace {

constexpr unsigned Rounds = 1000;
constexpr int BlockSize = 16;
constexpr int StreamBlocks = 16;  // key stream made this many blocks at a time

// The one AES entry being read: a single entry is deciphered at a time.
struct AesEntry {
    uint8_t strength;
    union {
        aes128_ctx aes128;
        aes192_ctx aes192;
        aes256_ctx aes256;
    } key;
    hmac_sha1_ctx mac;
    uint8_t counter[BlockSize];  // little-endian, the number of the next block of key stream
    uint8_t stream[BlockSize * StreamBlocks];
    int streamLeft;  // unused bytes at the end of stream
};

AesEntry entry;

void Encrypt(size_t length, uint8_t* dst, const uint8_t* src) {
    switch (entry.strength) {
    case 1: aes128_encrypt(&entry.key.aes128, length, dst, src); break;
    case 2: aes192_encrypt(&entry.key.aes192, length, dst, src); break;
    default: aes256_encrypt(&entry.key.aes256, length, dst, src); break;
    }
}

void NextStream() {
    uint8_t counters[BlockSize * StreamBlocks];
    for (int b = 0; b < StreamBlocks; b++) {
        memcpy(counters + b * BlockSize, entry.counter, BlockSize);
        for (int i = 0; i < BlockSize && ++entry.counter[i] == 0; i++) {}
    }
    Encrypt(sizeof counters, entry.stream, counters);
    entry.streamLeft = sizeof entry.stream;
}

bool TestAes(const void* context) {
    const uint8_t* header = static_cast<const uint8_t*>(context);
    return CheckAesPassword(header + 1, header[0]);
}

}  // namespace

bool CheckAesPassword(const uint8_t* header, uint8_t strength) {
    const int keySize = 8 + 8 * strength;
    uint8_t keys[2 * 32 + AesVerifierSize];
    const int derived = 2 * keySize + AesVerifierSize;
    pbkdf2_hmac_sha1(strlen(sfx.password), reinterpret_cast<const uint8_t*>(sfx.password), Rounds,
                     AesSaltSize(strength), header, derived, keys);
    bool ok = memeql_sec(keys + 2 * keySize, header + AesSaltSize(strength), AesVerifierSize);
    if (ok) {
        entry.strength = strength;
        switch (strength) {
        case 1: aes128_set_encrypt_key(&entry.key.aes128, keys); break;
        case 2: aes192_set_encrypt_key(&entry.key.aes192, keys); break;
        default: aes256_set_encrypt_key(&entry.key.aes256, keys); break;
        }
        hmac_sha1_set_key(&entry.mac, keySize, keys + keySize);
        memset(entry.counter, 0, sizeof entry.counter);
        entry.counter[0] = 1;
        entry.streamLeft = 0;
    }
    ClearSecret(keys, sizeof keys);
    return ok;
}

bool UnlockAesEntry(const char* entryName, const uint8_t* header, uint8_t strength) {
    // The strength travels in front of the header's bytes.
    uint8_t context[1 + 16 + AesVerifierSize];
    context[0] = strength;
    memcpy(context + 1, header, AesHeaderSize(strength));
    return UnlockWith(entryName, TestAes, context);
}

void AesDecipherBytes(uint8_t* data, long count) {
    hmac_sha1_update(&entry.mac, static_cast<size_t>(count), data);
    while (count > 0) {
        if (entry.streamLeft == 0) NextStream();
        long n = count < entry.streamLeft ? count : entry.streamLeft;
        memxor(data, entry.stream + sizeof entry.stream - entry.streamLeft, static_cast<size_t>(n));
        entry.streamLeft -= static_cast<int>(n);
        data += n;
        count -= n;
    }
}

bool AesCodeMatches(const uint8_t code[AesCodeSize]) {
    uint8_t digest[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&entry.mac, sizeof digest, digest);
    return memeql_sec(digest, code, AesCodeSize);
}

void ForgetAesKeys() { ClearSecret(&entry, sizeof entry); }
