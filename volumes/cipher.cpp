// The password test over an entry's encryption header and the password protocol.
#include "volumes/cipher.h"

#include <cstring>

#include "archive/questions.h"

void ClearSecret(void* buffer, int size) {
    // Writes through a volatile pointer must be carried out, even when the buffer is never read
    // again.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    for (int i = 0; i < size; i++) p[i] = 0;
}

bool CheckPassword(const uint8_t header[12], uint32_t check) {
    uint8_t copy[EncryptionHeaderSize];
    memcpy(copy, header, sizeof copy);
    // Each attempt restarts from the fixed keys, so nothing of a rejected password carries over.
    sfx.keys = {0x12345678u, 0x23456789u, 0x34567890u};
    for (const char* p = sfx.password; *p; p++) UpdateKeys(static_cast<uint8_t>(*p));
    // Deciphering all 12 bytes also advances the keys. Only the last byte is compared: a check of
    // 0xA1B2C3D4 needs 0xA1, so about one wrong password in 256 passes.
    for (uint8_t& b : copy) b = DecipherByte(b);
    // The keys now stand where the entry's first data byte begins.
    return copy[EncryptionHeaderSize - 1] == static_cast<uint8_t>(check >> 24);
}

bool UnlockWith(const char* entryName, bool (*test)(const void* context), const void* context) {
    bool ok = sfx.password[0] != 0 && test(context);
    char typed[300];
    while (!ok) {
        if (!PromptForPassword(entryName, typed)) {
            ClearSecret(typed, sizeof typed);
            return false;
        }
        if (!typed[0]) continue;  // an empty text is neither kept nor tried
        // Cleared whole, so a shorter password leaves no tail of a longer one. The new one stays
        // here and is tried first for the next entry.
        ClearSecret(sfx.password, sizeof sfx.password);
        CopyString(sfx.password, typed, sizeof sfx.password);
        ClearSecret(typed, sizeof typed);
        ok = test(context);
    }
    return true;
}

namespace {

// Carries both arguments of CheckPassword through the single context pointer of UnlockWith.
struct TraditionalHeader {
    const uint8_t* header;
    uint32_t check;
};

bool TestTraditional(const void* context) {
    const TraditionalHeader* h = static_cast<const TraditionalHeader*>(context);
    return CheckPassword(h->header, h->check);
}

}  // namespace

bool UnlockEntry(const char* entryName, const uint8_t header[12], uint32_t check) {
    TraditionalHeader h{header, check};
    return UnlockWith(entryName, TestTraditional, &h);
}
