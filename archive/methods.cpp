/*
 * Decides from an entry's method number and flags whether it can be extracted, and words the
 * refusal when it can't. The yes or no and the wording are separate: the describing functions
 * don't check that the entry is really unsupported, so the caller asks MethodSupported first.
 * UnsupportedReason wraps the phrase of DescribeUnsupported in a sentence end, and that in turn
 * draws on the name table or, for method 99, on the extra field. Nothing is kept between calls;
 * text goes into the caller's buffer, cut to its size.
 */
#include "archive/methods.h"

#include <cstdio>

#include "archive/aes_field.h"

// The strong encryption flag refuses an entry even when its method is listed. 99 falls to the
// default, so the caller must pass the method found in the AES field.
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
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: return nullptr;
    }
}

namespace {

constexpr uint16_t FlagEncrypted = 0x0001;

// What keeps a method-99 entry from being read as WinZip AES: its flags, or its first 0x9901
// field (FindAesField takes the first one it can use).
void DescribeAes(uint16_t flags, const uint8_t* extra, uint32_t length, char* out, int size) {
    if (!(flags & FlagEncrypted)) {
        snprintf(out, size, "method 99 (AES) without the encryption flag");
        return;
    }
    // Steps over whole fields, a 4-byte header plus the data: a 5-byte field at 0 puts the next
    // header at 9. A field that claims more than is left ends the search.
    for (uint32_t at = 0; at + 4 <= length;) {
        const uint32_t tag = extra[at] | extra[at + 1] << 8;
        const uint32_t fieldSize = extra[at + 2] | extra[at + 3] << 8;
        const uint8_t* data = extra + at + 4;
        if (at + 4 + fieldSize > length) break;
        if (tag != 0x9901) {
            at += 4 + fieldSize;
        } else if (fieldSize < 7) {
            snprintf(out, size, "AES with a 0x9901 field too short to read");
            return;
        } else if (data[2] != 'A' || data[3] != 'E') {
            // Both bytes must be visible ASCII to be printed as characters; otherwise hex keeps
            // control bytes out of the message.
            const bool shown = data[2] > ' ' && data[2] < 0x7F && data[3] > ' ' && data[3] < 0x7F;
            if (shown)
                snprintf(out, size, "AES of an unknown vendor (\"%c%c\")", data[2], data[3]);
            else
                snprintf(out, size, "AES of an unknown vendor (bytes %02X %02X)", data[2], data[3]);
            return;
        } else if (data[4] < 1 || data[4] > 3) {
            snprintf(out, size, "AES with an unknown key strength (%u)", data[4]);
            return;
        } else {
            break;  // a field this program reads
        }
    }
    snprintf(out, size, "AES without its 0x9901 field");
}

}  // namespace

void DescribeUnsupported(uint16_t method, uint16_t flags, const uint8_t* extra,
                         uint32_t extraLength, char* out, int size) {
    const char* name = MethodName(method);
    // Tested first, so this flag hides the method's name.
    if (flags & FlagStrongEncryption)
        snprintf(out, size, "PKWARE's strong encryption");
    else if (method == AesMethod)
        DescribeAes(flags, extra, extraLength, out, size);
    else if (name)
        snprintf(out, size, "%s", name);
    else if (method == 20)
        snprintf(out, size, "compression method 20 (an early number for Zstandard)");
    else
        snprintf(out, size, "compression method %u", static_cast<unsigned>(method));
}

void UnsupportedReason(uint16_t method, uint16_t flags, const uint8_t* extra, uint32_t extraLength,
                       char* out, int size) {
    char what[80];
    DescribeUnsupported(method, flags, extra, extraLength, what, sizeof what);
    // Mirrors the branch order of DescribeUnsupported and must change with it: 98 gives "PPMd
    // compression", while 20 has no name and already says "compression method 20".
    const bool named = !(flags & FlagStrongEncryption) && method != AesMethod && MethodName(method);
    snprintf(out, size, "it uses %s%s, which this program cannot extract", what,
             named ? " compression" : "");
}
