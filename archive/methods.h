// The compression methods and encryptions of zip entries: which ones this program extracts,
// and the names of those it cannot, for its messages and for the builder's. The one list of
// what the decoders take; a decoder added to the program is added here.
#pragma once
#include <cstdint>

constexpr uint16_t FlagStrongEncryption = 0x0040;  // PKWARE's, flag bit 6

// Whether an entry of this method and these flags can be extracted. The method is the one
// its data is compressed by: a WinZip AES entry's from its 0x9901 field (aes_field.h); 99
// itself is an AES entry without that field, which names no method.
bool MethodSupported(uint16_t method, uint16_t flags);

// The method's usual name ("bzip2", "PPMd"), or nullptr for a number the format does not name.
const char* MethodName(uint16_t method);

// Why an entry cannot be extracted, as a sentence's end: "it uses bzip2 compression, which
// this program cannot extract"; into out (size bytes, 100 are enough).
void UnsupportedReason(uint16_t method, uint16_t flags, char* out, int size);
