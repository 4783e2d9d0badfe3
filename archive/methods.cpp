#include "archive/methods.h"

#include <cstdio>

#include "archive/aes_field.h"

bool MethodSupported(uint16_t method, uint16_t flags) {
    if (flags & FlagStrongEncryption) return false;
    switch (method) {
    case 0:   // stored
    case 8:   // deflate
    case 9:   // Deflate64
    case 12:  // bzip2
    case 14:  // LZMA
    case 93:  // Zstandard
    case 95:  // XZ
        return true;
    default: return false;
    }
}

const char* MethodName(uint16_t method) {
    switch (method) {
    case 0: return "stored";
    case 1: return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduce";
    case 6: return "Implode";
    case 8: return "deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20:
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case AesMethod: return "AES without its 0x9901 field";
    default: return nullptr;
    }
}

void UnsupportedReason(uint16_t method, uint16_t flags, char* out, int size) {
    const char* name = MethodName(method);
    if (flags & FlagStrongEncryption)
        snprintf(out, size,
                 "it uses PKWARE's strong encryption, which this program cannot "
                 "extract");
    else if (method == AesMethod)
        snprintf(out, size,
                 "it is AES-encrypted without its 0x9901 field, which this program "
                 "cannot extract");
    else if (name)
        snprintf(out, size, "it uses %s compression, which this program cannot extract", name);
    else
        snprintf(out, size, "it uses compression method %u, which this program cannot extract",
                 static_cast<unsigned>(method));
}
