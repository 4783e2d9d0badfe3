// Fields of an entry's extra data that this host reads: the Zip64 sizes and offset, the
// modification time in UTC, and the Unix mode.
//
//   Each field: tag (16), size (16), then size bytes.
//   0x0001 Zip64: the uncompressed size, compressed size and local header offset (64 bits
//          each), only those whose header field is FFFFFFFF, in that order.
//   0x5455 extended timestamp: flags (8), then the modification time (32-bit seconds since
//          1970, UTC) when flag bit 0 is set; access and creation times may follow.
//   0x5855 older Info-ZIP Unix field: access time (32), modification time (32), maybe ids.
//   0x756E Info-ZIP's "ASi" Unix field: CRC-32 (32) of the rest, then the mode (16, the file
//          type with the permission bits), a device's number (32), owner (16), group (16) and
//          a link's target (the rest, which writers may leave to the entry's data).
//   0x000A NTFS: reserved (32), then attributes: tag (16), size (16); tag 1 holds the
//          modification, access and creation times, 64-bit counts of 100 ns since 1601.
#pragma once
#include "platform/w16types.h"

constexpr int ExtraCapacity = 1024;  // bytes of an entry's extra field a run reads

// A time found in extra data, by the field it came from (the extended timestamp ranks
// first, then the Unix field, then NTFS).
struct ExtraTime {
    int rank;     // 0 when none was found; 3 extended timestamp, 2 Unix, 1 NTFS
    int64_t utc;  // seconds since 1970 in UTC
};

// Takes the best time of the length bytes of extra data into *time when it ranks above the
// one already there; the entry's DOS date tells whether a 32-bit time is signed (below 2038)
// or not. Damaged fields (a size past the end) end the walk.
void FindExtraTime(const uint8_t* extra, uint16_t length, uint16_t dosDate, ExtraTime* time);

// Replaces each value that holds the Zip64 marker (FFFFFFFF) by the Zip64 field's 64-bit one,
// in the field's order; a null value is a field the header does not have (a local header's
// offset). A field too short leaves the rest as they are.
void TakeZip64Values(const uint8_t* extra, uint16_t length, int64_t* uncompressed,
                     int64_t* compressed, int64_t* offset);

// The mode of the first ASi field of the extra data, 0 when there is none or it is damaged (a
// size below the fixed part, or a CRC-32 that does not match).
uint32_t FindAsiMode(const uint8_t* extra, uint16_t length);
