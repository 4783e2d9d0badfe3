// The three zip records the program reads, decoded field by field from little-endian bytes.
//
//   EndOfCentralDir (22 bytes, then the archive comment)
//     0 signature 50 4B 05 06     10 total entries (16)       16 central directory offset (32)
//     4 this disk (16)            12 central directory size    20 comment length (16)
//     6 directory's disk (16)     8 entries on this disk (16)
//   CentralFileHeader (46 bytes, then name, extra field, comment)
//     0 signature 50 4B 01 02     16 CRC-32                    34 disk number start
//     4 version made by           20 compressed size           36 internal attributes
//     6 version needed            24 uncompressed size         38 external attributes (32)
//     8 flags                     28 name length               42 local header offset (32)
//    10 method                    30 extra length
//    12 time, 14 date (MS-DOS)    32 comment length
//   LocalFileHeader (30 bytes, then name, extra field, data)
//     0 signature 50 4B 03 04     10 time, 12 date (MS-DOS)    22 uncompressed size
//     4 version needed            14 CRC-32                    26 name length
//     6 flags (high byte: the DOS attributes in multi-volume sets)   28 extra length
//     8 method                    18 compressed size
//   Zip64EndOfCentralDir (56 bytes), found through its locator (20 bytes) right in front of
//   the end record: 0 signature 50 4B 06 06, 4 record size (64), 24 entries on this disk (64),
//   32 total entries (64), 40 directory size (64), 48 directory offset (64). The locator:
//   0 signature 50 4B 06 07, 4 disk (32), 8 the Zip64 record's offset (64), 16 disks (32).
// Offsets stored in the records are absolute offsets in the self-extractor's file.
#pragma once
#include "platform/w16types.h"

constexpr int EndOfCentralDirSize = 22;
constexpr int CentralFileHeaderSize = 46;
constexpr int LocalFileHeaderSize = 30;
constexpr int Zip64EndOfCentralDirSize = 56;
constexpr int Zip64LocatorSize = 20;

// The signatures' bytes: "PK" and the record's two digits.
constexpr uint8_t SignatureP = 0x50, SignatureK = 0x4B;
constexpr uint8_t CentralFileHeaderTag[2] = {1, 2};
constexpr uint8_t EndOfCentralDirTag[2] = {5, 6};
constexpr uint8_t LocalFileHeaderTag[2] = {3, 4};
constexpr uint8_t Zip64EndTag[2] = {6, 6};
constexpr uint8_t Zip64LocatorTag[2] = {6, 7};
constexpr uint32_t Zip64Marker = 0xFFFFFFFF;  // a 32-bit field whose value is in the Zip64 extra

// Flag bits.
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDataDescriptor = 0x0008;
constexpr uint8_t AttributeDirectory = 0x10;  // the MS-DOS folder attribute

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Get64(const uint8_t* p) {
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

struct EndOfCentralDir {
    uint32_t signature;
    uint16_t diskNumber;
    uint16_t directoryDisk;
    uint16_t entriesOnDisk;
    uint16_t totalEntries;
    int64_t directorySize;
    int64_t directoryOffset;
    uint16_t commentLength;
};

struct CentralFileHeader {
    uint32_t signature;
    uint16_t versionMadeBy;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    int64_t compressedSize;  // the 32-bit fields read unsigned; Zip64 values where given
    int64_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskNumberStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    int64_t localHeaderOffset;
};

struct LocalFileHeader {
    uint32_t signature;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    int64_t compressedSize;  // the 32-bit fields read unsigned; Zip64 values where given
    int64_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// Decode a record from its bytes (at least the record's size).
void DecodeEndOfCentralDir(const uint8_t* bytes, EndOfCentralDir* record);
void DecodeCentralFileHeader(const uint8_t* bytes, CentralFileHeader* record);
void DecodeLocalFileHeader(const uint8_t* bytes, LocalFileHeader* record);

// True when bytes hold "PK" followed by the record's two digits.
inline bool HasSignature(const uint8_t* bytes, const uint8_t tag[2]) {
    return bytes[0] == SignatureP && bytes[1] == SignatureK && bytes[2] == tag[0] &&
           bytes[3] == tag[1];
}
