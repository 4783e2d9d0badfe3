#include "archive/zip_extra.h"

#include <initializer_list>

#include "archive/crc32.h"
#include "archive/zip_records.h"

namespace {

constexpr uint16_t Zip64Tag = 0x0001;
constexpr uint16_t ExtendedTimestampTag = 0x5455;
constexpr uint16_t UnixTag = 0x5855;
constexpr uint16_t NtfsTag = 0x000A;
constexpr uint16_t AsiTag = 0x756E;
constexpr uint16_t AsiFixedSize = 4 + 2 + 4 + 2 + 2;
constexpr int64_t NtfsTicksPerSecond = 10000000;
constexpr int64_t NtfsSecondsTo1970 = 11644473600;

// The data of the first field with the tag, its size in *size; nullptr when there is none
// before the end or before a field that runs past it.
const uint8_t* FirstField(const uint8_t* extra, uint16_t length, uint16_t wanted, uint16_t* size) {
    for (uint32_t at = 0; at + 4 <= length;) {
        uint16_t tag = Get16(extra + at);
        *size = Get16(extra + at + 2);
        if (at + 4 + *size > length) return nullptr;
        if (tag == wanted) return extra + at + 4;
        at += 4 + *size;
    }
    return nullptr;
}

void Offer(int rank, int64_t utc, ExtraTime* time) {
    if (rank > time->rank) *time = {rank, utc};
}

// A 32-bit time field counts seconds from 1970; writers differ on its sign, which decides
// whether the values from 2^31 on are 1901-1970 or 2038-2106. The entry's DOS date, which
// every writer sets, tells the two apart: a DOS year from 2038 on takes the field unsigned.
int64_t Time32(const uint8_t* p, uint16_t dosDate) {
    uint32_t v = Get32(p);
    bool after2038 = (dosDate >> 9) + 1980 >= 2038;
    return after2038 ? static_cast<int64_t>(v) : static_cast<int64_t>(static_cast<int32_t>(v));
}

// The NTFS field's attribute 1 (after 4 reserved bytes), when it holds a time.
void FindNtfsTime(const uint8_t* data, uint16_t size, ExtraTime* time) {
    for (uint32_t at = 4; at + 4 <= size;) {
        uint16_t tag = Get16(data + at), length = Get16(data + at + 2);
        at += 4;
        if (at + length > size) return;
        if (tag == 1 && length >= 24) {
            uint64_t ticks = Get32(data + at) | static_cast<uint64_t>(Get32(data + at + 4)) << 32;
            if (ticks != 0)
                Offer(1, static_cast<int64_t>(ticks / NtfsTicksPerSecond) - NtfsSecondsTo1970,
                      time);
            return;
        }
        at += length;
    }
}

}  // namespace

void FindExtraTime(const uint8_t* extra, uint16_t length, uint16_t dosDate, ExtraTime* time) {
    for (uint32_t at = 0; at + 4 <= length;) {
        uint16_t tag = Get16(extra + at), size = Get16(extra + at + 2);
        const uint8_t* data = extra + at + 4;
        if (at + 4 + size > length) return;
        if (tag == ExtendedTimestampTag && size >= 5 && (data[0] & 1))
            Offer(3, Time32(data + 1, dosDate), time);
        else if (tag == UnixTag && size >= 8)
            Offer(2, Time32(data + 4, dosDate), time);
        else if (tag == NtfsTag)
            FindNtfsTime(data, size, time);
        at += 4 + size;
    }
}

void TakeZip64Values(const uint8_t* extra, uint16_t length, int64_t* uncompressed,
                     int64_t* compressed, int64_t* offset) {
    uint16_t size;
    const uint8_t* data = FirstField(extra, length, Zip64Tag, &size);
    if (!data) return;
    // Only the fields whose header value is all ones are here, in this order.
    uint32_t field = 0;
    for (int64_t* value : {uncompressed, compressed, offset}) {
        if (!value || *value != Zip64Marker) continue;
        if (field + 8 > size) return;
        uint64_t v = Get64(data + field);
        // Past what a file can hold: kept out of the signed range it is used in.
        *value = v > static_cast<uint64_t>(INT64_MAX / 2) ? INT64_MAX / 2 : static_cast<int64_t>(v);
        field += 8;
    }
}

uint32_t FindAsiMode(const uint8_t* extra, uint16_t length) {
    uint16_t size;
    const uint8_t* data = FirstField(extra, length, AsiTag, &size);
    if (!data || size < AsiFixedSize || Crc32Update(0, data + 4, size - 4u) != Get32(data))
        return 0;
    return Get16(data + 4);
}
