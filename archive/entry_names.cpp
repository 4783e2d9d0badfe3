// Entry names decoded by what wrote them (see entry_names.h).
#include "archive/entry_names.h"

#include <cstring>
#include <string>

#include "archive/crc32.h"
#include "archive/zip_records.h"
#include "platform/kernel/codepage.h"

namespace {

constexpr uint16_t UnicodePathTag = 0x7075;

// Hosts whose file names are the system's own bytes, UTF-8 on today's systems.
bool NamesAreSystemBytes(uint8_t host) {
    return host == 3 || host == 16 || host == 19 || host == 30;
}

// The UTF-8 name of a Unicode Path field whose CRC-32 matches the stored name; false when the
// extra field holds none, or only a stale, damaged or unusable one (empty, or cut by a NUL),
// which leaves the stored name in force.
bool UnicodePath(const char* raw, uint16_t rawLength, const uint8_t* extra, uint16_t extraLength,
                 const char** text, uint16_t* length) {
    for (int at = 0; at + 4 <= extraLength;) {
        uint16_t tag = Get16(extra + at), size = Get16(extra + at + 2);
        if (at + 4 + size > extraLength) return false;
        const uint8_t* field = extra + at + 4;
        if (tag == UnicodePathTag && size >= 5 && field[0] == 1 &&
            Get32(field + 1) == Crc32Update(0, reinterpret_cast<const uint8_t*>(raw), rawLength)) {
            *text = reinterpret_cast<const char*>(field + 5);
            *length = static_cast<uint16_t>(size - 5);
            return *length > 0 && !memchr(*text, 0, *length) && IsValidUtf8(*text, *length);
        }
        at += 4 + size;
    }
    return false;
}

}  // namespace

uint16_t DecodeEntryName(char* name, uint16_t rawLength, uint16_t flags, uint8_t host,
                         const uint8_t* extra, uint16_t extraLength) {
    const bool whole = rawLength < PathSize;
    const uint16_t have = whole ? rawLength : PathSize - 1;
    std::string decoded;
    const char* text = nullptr;
    uint16_t length = 0;
    if ((flags & FlagUtf8Name) && IsValidUtf8(name, have)) {
        decoded.assign(name, have);
    } else if (whole && UnicodePath(name, rawLength, extra, extraLength, &text, &length)) {
        decoded.assign(text, length);
    } else if (NamesAreSystemBytes(host) && IsValidUtf8(name, have)) {
        decoded.assign(name, have);
    } else if (NamesAreSystemBytes(host) && !(flags & FlagUtf8Name)) {
        // A system's bytes that are no UTF-8 are a Unix of before it: Latin-1, or Windows'
        // superset of it, as its locale most likely was.
        AppendCp1252AsUtf8(decoded, name, have);
    } else {
        AppendCp437AsUtf8(decoded, name, have);
    }
    size_t kept = Utf8Prefix(decoded.data(), decoded.size(), EntryNameSize - 1);
    memcpy(name, decoded.data(), kept);
    name[kept] = 0;
    return whole ? static_cast<uint16_t>(decoded.size()) : rawLength;
}
