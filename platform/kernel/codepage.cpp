/*
 * Converts between single-byte code pages, Unicode code points and UTF-8, and folds names for
 * comparison. Each code page has one table for its upper 128 bytes, indexed to decode and searched
 * to encode. UTF-8 is read in two ways: NextUtf8 is lenient and hands back a stray byte as its own
 * value, while DecodeUtf8, IsValidUtf8, Utf8Prefix and Utf8Previous rest on the strict
 * Utf8SequenceLength. FoldName runs each non-ASCII character through NextUtf8, FoldCase and
 * AppendUtf8. Names pass between program and host byte for byte, and no state is kept between
 * calls.
 */
#include "platform/kernel/codepage.h"

#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

// The position is the mapping: entry i belongs to byte 0x80 + i, in both directions.
const uint16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which have no character in 1252, map to the code
// points of the same value, so every byte survives a round trip.
const uint16_t Cp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// ASCII needs no table. Otherwise the index found gives the byte: 0x20AC is entry 0 of Cp1252High
// and returns 0x80, but is not in Cp437High and returns 0. As U+0000 gives 0 too, a caller that
// must tell them apart has to test u itself.
uint8_t FromTable(const uint16_t* table, uint32_t u) {
    if (u < 0x80) return static_cast<uint8_t>(u);
    for (int i = 0; i < 128; i++)
        if (table[i] == u) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

}  // namespace

uint32_t Cp437ToUnicode(uint8_t b) { return b < 0x80 ? b : Cp437High[b - 0x80]; }
uint32_t Cp1252ToUnicode(uint8_t b) { return b < 0x80 ? b : Cp1252High[b - 0x80]; }
uint8_t UnicodeToCp437(uint32_t u) { return u == 0 ? 0 : FromTable(Cp437High, u); }
uint8_t UnicodeToCp1252(uint32_t u) { return u == 0 ? 0 : FromTable(Cp1252High, u); }

void AppendCp437AsUtf8(std::string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; i++) AppendUtf8(out, Cp437ToUnicode(uint8_t(text[i])));
}

// Byte 0x80 becomes U+20AC and is written as E2 82 AC; no table entry needs more than three bytes.
void AppendCp1252AsUtf8(std::string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; i++) AppendUtf8(out, Cp1252ToUnicode(uint8_t(text[i])));
}

// Both code pages of the program are UTF-8: the conversion is a copy (in place allowed).
void OemToAnsi(const char* oem, char* ansi) { memmove(ansi, oem, strlen(oem) + 1); }
void AnsiToOem(const char* ansi, char* oem) { memmove(oem, ansi, strlen(ansi) + 1); }

// The value is encoded as given, with no range check: keeping out surrogates and values above
// 0x10FFFF is up to the caller.
void AppendUtf8(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

uint32_t NextUtf8(const std::string& text, size_t* i) {
    uint8_t b = static_cast<uint8_t>(text[*i]);
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    // The mask drops the length marker of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. With extra 0 the value is not used, because valid is false and b is returned.
    uint32_t u = b & (0x3F >> extra);
    // The last continuation byte must lie inside the text, so a sequence cut off at the end counts
    // as stray bytes. Only bit patterns are checked here, not the ranges that Utf8SequenceLength
    // enforces.
    bool valid = extra > 0 && *i + extra < text.size();
    for (int k = 1; valid && k <= extra; k++) {
        uint8_t c = static_cast<uint8_t>(text[*i + k]);
        valid = (c & 0xC0) == 0x80;
        u = (u << 6) | (c & 0x3F);
    }
    if (!valid) {
        // Not a valid sequence: the byte stands for itself.
        *i += 1;
        return b;
    }
    *i += extra + 1;
    return u;
}

int Utf8SequenceLength(const char* text, size_t length) {
    if (length == 0) return 0;
    uint8_t b = static_cast<uint8_t>(text[0]);
    if (b < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms of
    // ASCII, and 0xF5 upwards would pass U+10FFFF; all of them get 0.
    int extra = b >= 0xC2 && b <= 0xDF   ? 1
                : b >= 0xE0 && b <= 0xEF ? 2
                : b >= 0xF0 && b <= 0xF4 ? 3
                                         : 0;
    // A sequence cut short by length also gives 0, so a caller reading in blocks cannot tell it
    // from a bad byte.
    if (extra == 0 || length <= static_cast<size_t>(extra)) return 0;
    uint8_t second = static_cast<uint8_t>(text[1]);
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    // The limits meet the edges exactly: E0 A0 80 is U+0800, ED 9F BF is U+D7FF, F0 90 80 80 is
    // U+10000 and F4 8F BF BF is U+10FFFF.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    if (second < low || second > high) return 0;
    for (int k = 2; k <= extra; k++)
        if ((static_cast<uint8_t>(text[k]) & 0xC0) != 0x80) return 0;
    return extra + 1;
}

// *i must be below length, as the byte there is read even when no sequence is found. Failure skips
// one byte only, so a trailing E2 82 yields U+FFFD twice.
uint32_t DecodeUtf8(const char* text, size_t length, size_t* i) {
    int n = Utf8SequenceLength(text + *i, length - *i);
    uint8_t b = static_cast<uint8_t>(text[*i]);
    if (n == 0) {
        *i += 1;
        return 0xFFFD;
    }
    // n counts the lead byte as well, so the shift starts from 0x7F: a length of 3 leaves the mask
    // 0x0F.
    uint32_t u = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; k++) u = (u << 6) | (static_cast<uint8_t>(text[*i + k]) & 0x3F);
    *i += n;
    return u;
}

bool IsValidUtf8(const char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        int n = Utf8SequenceLength(text + i, length - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

size_t Utf8Prefix(const char* text, size_t length, size_t max) {
    if (length <= max) return length;
    size_t at = 0;
    while (at < max) {
        // Measured against the whole text, not max, so that a character straddling the limit is
        // seen as one and left out. For 61 E2 82 AC and max 3 the result is 1.
        int n = Utf8SequenceLength(text + at, length - at);
        if (n == 0) n = 1;  // a stray byte is a character of its own
        if (at + n > max) break;
        at += n;
    }
    return at;
}

size_t Utf8Previous(const char* text, size_t at) {
    // Back over up to three continuation bytes, where they complete a sequence ending at `at`.
    for (size_t back = 2; back <= 4 && back <= at; back++) {
        if ((static_cast<uint8_t>(text[at - back + 1]) & 0xC0) != 0x80) break;
        // The sequence must fill exactly the bytes up to `at`. For E2 82 AC and at 3, two bytes
        // back finds 82, which starts nothing, and three back matches, giving 0.
        if (Utf8SequenceLength(text + at - back, back) == static_cast<int>(back)) return at - back;
    }
    // ASCII or a stray byte: one step back, as Utf8Prefix counts it. With at 0 this would wrap
    // around.
    return at - 1;
}

uint32_t FoldCase(uint32_t u) {
    if (u >= 'A' && u <= 'Z') return u + 32;
    // 0xD7 is the multiplication sign; adding 32 would turn it into the division sign.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
    // 0x3A2 is unassigned, and adding 32 would give the final sigma.
    if ((u >= 0x391 && u <= 0x3A9 && u != 0x3A2) || (u >= 0x410 && u <= 0x42F)) return u + 32;
    if (u >= 0x400 && u <= 0x40F) return u + 80;  // Cyrillic Ѐ to Џ
    // Capitals whose small letter is not a fixed distance away. Whatever is not listed, such as
    // U+0100, comes back unchanged.
    switch (u) {
    case 0x0152: return 0x0153;
    case 0x0160: return 0x0161;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return u;
    }
}

// Meant for comparing, not for opening files: a stray byte 0xC9 comes out as C3 A9, just as a
// proper UTF-8 É does.
std::string FoldName(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // ASCII folds byte by byte; only the rest needs decoding.
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            i++;
            continue;
        }
        AppendUtf8(out, FoldCase(NextUtf8(utf8, &i)));
    }
    return out;
}

std::string NameToHost(const std::string& name, CodePage page) {
    return NameToHost(name.data(), name.size(), page);
}

std::string NameToHost(const char* name, size_t length, CodePage page) {
    std::string out;
    AppendNameToHost(out, name, length, page);
    return out;
}

// The page is ignored because both values stand for UTF-8. Text already in out is kept, and the
// length, not a NUL, ends the name.
void AppendNameToHost(std::string& out, const char* name, size_t length, CodePage) {
    out.append(name, length);
}

// *name is filled in even when the result is false, so the caller must check the result before
// using it as a DOS name.
bool HostToName(const std::string& host, CodePage, std::string* name) {
    *name = host;
    return host.find('\\') == std::string::npos;
}
