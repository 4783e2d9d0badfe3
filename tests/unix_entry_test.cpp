// What entries made on Unix carry: modification times in UTC from the extra fields, the mode
// in the external attributes, and which link targets stay inside the destination.
#include <gtest/gtest.h>

#include <string>

#include "archive/crc32.h"
#include "archive/unix_entry.h"
#include "archive/zip_extra.h"

namespace {

// An extra field as a zip holds it: tag, size of the data, data, with both numbers low byte first.
// Tag 0x5455 with 9 bytes of data starts 55 54 09 00.
std::string Field(uint16_t tag, const std::string& data) {
    std::string f;
    f += static_cast<char>(tag & 0xFF);
    f += static_cast<char>(tag >> 8);
    f += static_cast<char>(data.size() & 0xFF);
    f += static_cast<char>(data.size() >> 8);
    return f + data;
}

// The low bytes of the value, lowest first: Le(1000, 2) gives E8 03.
std::string Le(uint64_t value, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
}

const int64_t When = 1234567890;
// DOS dates: year - 1980 in bits 9-15, then month and day.
constexpr uint16_t DosDate(int year, int month, int day) {
    // 13 February 2009 is 29 << 9 | 2 << 5 | 13 = 0x3A4D.
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
const int64_t In2040 = 2208988800;  // 2040-01-01, past the signed 32-bit range
// NTFS counts steps of 100 ns from 1601, which is 11644473600 seconds before 1970. The 1234567
// steps added are a part of a second, which the conversion back has to drop.
const uint64_t NtfsWhen = (When + 11644473600ull) * 10000000ull + 1234567;

struct ExtraCase {
    const char* label;
    std::string extra;
    int rank;  // 0: no time
    int64_t utc;
    // A Unix time field holds 32 bits, and this date decides how they are read: the bits of In2040
    // give 2208988800 beside a DOS date in 2040, but 2208988800 - 4294967296 = -2085978496 beside
    // one in 1980.
    uint16_t dosDate = DosDate(2009, 2, 13);  // the entry's DOS date
};

// The highest rank wins: extended timestamp 3, unix 2, NTFS 1. A field that is too short or runs
// past the end counts as absent.
TEST(ExtraTime, FieldsAndTheirRanks) {
    // The access time differs from the modification time here and in ux, and ux's modification
    // time is a second later, so the result shows which value was taken.
    const std::string ut = Field(0x5455, "\x03" + Le(When, 4) + Le(When - 9, 4));
    const std::string ux = Field(0x5855, Le(1, 4) + Le(When + 1, 4) + Le(1000, 2) + Le(1000, 2));
    const std::string nt = Field(0x000A, Le(0, 4) + Le(1, 2) + Le(24, 2) + Le(NtfsWhen, 8) +
                                             Le(NtfsWhen, 8) + Le(NtfsWhen, 8));
    const ExtraCase cases[] = {
        {"none", "", 0, 0},
        {"extended timestamp", ut, 3, When},
        {"central extended timestamp", Field(0x5455, "\x01" + Le(When, 4)), 3, When},
        {"access time only", Field(0x5455, "\x02" + Le(When, 4)), 0, 0},
        {"unix", ux, 2, When + 1},
        {"ntfs", nt, 1, When},
        {"extended over the others", nt + ux + ut, 3, When},
        {"unix over ntfs", nt + ux, 2, When + 1},
        {"before 1970", Field(0x5455, "\x01" + Le(static_cast<uint32_t>(-86400), 4)), 3, -86400},
        {"after 2038", Field(0x5455, "\x01" + Le(In2040, 4)), 3, In2040, DosDate(2040, 1, 1)},
        {"unix after 2038", Field(0x5855, Le(1, 4) + Le(In2040, 4)), 2, In2040,
         DosDate(2040, 1, 1)},
        {"the same bits before 1970", Field(0x5455, "\x01" + Le(In2040, 4)), 3,
         In2040 - (int64_t{1} << 32), DosDate(1980, 1, 1)},
        {"after another field", Field(0x7875, "\x01\x04\xe8\x03\x00\x00") + ut, 3, When},
        {"size past the end", ut.substr(0, ut.size() - 1), 0, 0},
        {"short extended field", Field(0x5455, "\x01\x02"), 0, 0},
        {"ntfs attribute past the end", Field(0x000A, Le(0, 4) + Le(1, 2) + Le(24, 2)), 0, 0},
    };
    for (const ExtraCase& c : cases) {
        ExtraTime time{};
        FindExtraTime(reinterpret_cast<const uint8_t*>(c.extra.data()),
                      static_cast<uint16_t>(c.extra.size()), c.dosDate, &time);
        EXPECT_EQ(time.rank, c.rank) << c.label;
        if (c.rank) {
            EXPECT_EQ(time.utc, c.utc) << c.label;
        }
    }
}

// The high byte of the first argument is the host, 3 for Unix. The mode is the upper half of the
// attributes; the low byte holds DOS attributes, such as the 0x20 that must not reach the mode.
TEST(UnixMode, OnlyFromAUnixHost) {
    EXPECT_EQ(UnixModeOf(0x031E, 0100755u << 16), 0100755u);
    EXPECT_EQ(UnixModeOf(0x0314, (0120777u << 16) | 0x20), 0120777u);
    EXPECT_EQ(UnixModeOf(0x0014, 0100755u << 16), 0u);  // MS-DOS
    EXPECT_EQ(UnixModeOf(0x0A14, 0100755u << 16), 0u);  // NTFS
    EXPECT_EQ(UnixModeOf(0x031E, 0x20), 0u);
}

// Info-ZIP's ASi field, which a set's local headers carry the mode in: CRC-32 of the rest,
// mode, device, owner, group, maybe a link's target.
std::string Asi(uint32_t mode, const std::string& tail = "", int crcOff = 0) {
    const std::string rest = Le(mode, 2) + Le(0, 4) + Le(0, 2) + Le(0, 2) + tail;
    // An offset of 1 gives a field that is well formed but for its CRC-32.
    const uint32_t crc =
        Crc32Update(0, reinterpret_cast<const uint8_t*>(rest.data()), rest.size()) + crcOff;
    return Field(0x756E, Le(crc, 4) + rest);
}

// The data is at least 14 bytes: CRC-32 4, mode 2, device 4, owner 2, group 2. The short case
// keeps 9 of them under a matching size; the last case keeps 17 of the field's 18 bytes, so its
// size runs past the end.
TEST(UnixMode, FromTheAsiField) {
    const std::string ut = Field(0x5455, "\x01" + Le(When, 4));
    const std::string bad = Asi(0100755, "", 1);
    const struct {
        const char* label;
        std::string extra;
        uint32_t mode;
    } cases[] = {
        {"none", ut, 0},
        {"run bits", Asi(0100755), 0100755},
        {"link, after another field", ut + Asi(0120777), 0120777},
        {"with the link's target", Asi(0120777, "../x"), 0120777},
        {"CRC-32 wrong", bad, 0},
        {"short", Field(0x756E, bad.substr(4, 9)), 0},
        {"size past the end", Asi(0100644).substr(0, 17), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindAsiMode(reinterpret_cast<const uint8_t*>(c.extra.data()),
                              static_cast<uint16_t>(c.extra.size())),
                  c.mode)
            << c.label;
}

// Names part their folders with a backslash, targets with a slash. Each real folder in the name
// allows one leading "..": a\b\link may climb two, a\link one. A ".." after a name is refused even
// where the count would come out inside, as the folder named may itself be a link.
TEST(LinkTargets, InsideTheDestinationOnly) {
    struct {
        const char* name;
        const char* target;
        bool inside;
    } cases[] = {
        {"link", "file.txt", true},
        {"link", "./sub/file.txt", true},
        {"link", ".", true},
        {"a\\b\\link", "../../file.txt", true},
        {"a\\link", "../../file.txt", false},
        {"link", "..", false},
        {"link", "../x", false},
        {"link", "/etc/passwd", false},
        {"link", "", false},
        {"a\\link", "sub/../../x", false},  // ".." after a name
        {"a\\link", "sub//file", true},
        // "." and empty components of the name add no folder: the host collapses them.
        {"a\\.\\.\\.\\link", "../../../x", false},
        {"a\\.\\.\\.\\link", "../x", true},
        {"a\\\\\\link", "../../x", false},
        {"a\\\\\\link", "../x", true},
        {".\\.\\.\\link", "../x", false},
        {"\\link", "../x", false},
        {"a\\b\\.\\link", "../../x", true},
        {"a\\b\\\\link", "../../../x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkStaysInside(c.name, c.target), c.inside) << c.name << " -> " << c.target;
}

}  // namespace
