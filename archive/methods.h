// The compression methods and encryptions of zip entries: which ones this program extracts,
// and the names of those it cannot, for its messages and for the builder's. The one list of
// what the decoders take; a decoder added to the program is added here.
#pragma once
#include <cstdint>

constexpr uint16_t FlagStrongEncryption = 0x0040;  // PKWARE's, flag bit 6

// Whether an entry of this method and these flags can be extracted. The method is the one
// its data is compressed by: a WinZip AES entry's from its 0x9901 field (aes_field.h); 99
// itself is an AES entry whose field is missing or names what this program does not know.
bool MethodSupported(uint16_t method, uint16_t flags);

// The method's usual name ("bzip2", "PPMd"), or nullptr for a number the format does not name
// (or no longer does: 20, an early number for Zstandard, is not the Zstandard of 93).
const char* MethodName(uint16_t method);

// What an entry uses that this program cannot extract, as the messages name it, into out (size
// bytes, 70 are enough): "PPMd", "PKWARE's strong encryption", "compression method 20 (an
// early number for Zstandard)"; for method 99, what keeps its 0x9901 field (looked for in the
// extraLength bytes of extra) from naming a WinZip AES entry this program reads: "AES with an
// unknown key strength (5)", "method 99 (AES) without the encryption flag"...
void DescribeUnsupported(uint16_t method, uint16_t flags, const uint8_t* extra,
                         uint32_t extraLength, char* out, int size);

// Why an entry cannot be extracted, as a sentence's end: "it uses bzip2 compression, which
// this program cannot extract"; into out (size bytes, 100 are enough).
void UnsupportedReason(uint16_t method, uint16_t flags, const uint8_t* extra, uint32_t extraLength,
                       char* out, int size);
