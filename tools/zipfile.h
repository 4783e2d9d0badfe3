// A zip archive as the builder reads it: its end records found and checked, then its central
// directory walked one header at a time, each local header checked on the way. Nothing is
// held whole, so the builder's memory does not grow with the archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
    uint64_t localAt;  // the local header, in the zip file
    uint64_t dataAt;   // the entry's data (behind the local name and extra field)
    uint64_t compressedSize;
    uint64_t uncompressedSize;
    uint32_t crc;
    uint16_t flags, method;
    std::string name;
    std::vector<uint8_t> central;  // the whole central header: fixed part, name, extra, comment
    std::vector<uint8_t> local;    // the local header through its extra field
    size_t offsetField = 42;       // where `central` holds the local header's offset
    bool offsetIs64 = false;       // that field is the Zip64 extra's 8-byte one
};

struct ZipFile {
    std::string path;
    int fd = -1;
    uint64_t size = 0;              // the zip's bytes: the file less any after the comment
    uint64_t endAt = 0;             // the end-of-central-directory record
    bool zip64 = false;             // the archive has a Zip64 end record (and its locator)
    std::vector<uint8_t> zip64End;  // that record, as it stands
    uint64_t entryCount = 0;
    uint64_t directoryAt = 0;  // the first central header
    uint64_t directorySize = 0;
    uint64_t prefix = 0;  // bytes in front of the archive that its offsets do not count
    std::vector<uint8_t> comment;
    // The walk through the central directory.
    uint64_t nextAt = 0, walked = 0;
    std::vector<uint8_t> window;
    uint64_t windowAt = 0;
};

// Opens the zip (a regular file) and checks its end records: one disk, a directory inside the
// file, a comment without the end record's signature. Bytes after the last record's comment
// are no part of the zip. False with a message for the user.
bool OpenZip(const std::string& path, ZipFile* zip, std::string* error);
void CloseZip(ZipFile* zip);

// The next entry of the central directory, its local header checked. Returns 1 with an
// entry, 0 after the last one (the directory's size checked), -1 with a message. Without a
// Zip64 end record, headers that fill the directory's size past the count are entries too
// where the count is their number modulo 65,536 (a 16-bit count that wrapped round):
// entryCount is then set to their number.
int NextEntry(ZipFile* zip, ZipEntry* entry, std::string* error);

// count bytes of the zip file at offset; false with a message when the file ends first.
bool ReadZipAt(const ZipFile& zip, uint64_t offset, void* buffer, size_t count, std::string* error);

// The central header with its local header offset set to offset: in place where the field
// can hold it, else in a Zip64 extra field added or widened for it (and the version needed
// to extract raised to 4.5, which a Zip64 field asks for).
void SetLocalOffset(ZipEntry* entry, uint64_t offset);

// What follows a directory of the zip's entries, directorySize bytes long, written at
// directoryAt of the output: the Zip64 end record and its locator where the zip had them or
// a field would overflow, then the end record and the zip's comment.
std::vector<uint8_t> EndRecords(const ZipFile& zip, uint64_t directoryAt, uint64_t directorySize);

uint16_t ZipGet16(const std::vector<uint8_t>& b, uint64_t at);
uint32_t ZipGet32(const std::vector<uint8_t>& b, uint64_t at);
uint64_t ZipGet64(const std::vector<uint8_t>& b, uint64_t at);
void ZipPut16(std::vector<uint8_t>& b, uint64_t at, uint16_t value);
void ZipPut32(std::vector<uint8_t>& b, uint64_t at, uint32_t value);
void ZipPut64(std::vector<uint8_t>& b, uint64_t at, uint64_t value);

// Calls take(tag, at, size) for each field of the extra data at `from`, `length` bytes of b
// (at: the field's tag, size: its data's), up to one that runs past it.
template <typename Take>
void EachExtraField(const std::vector<uint8_t>& b, size_t from, size_t length, Take take) {
    for (size_t at = from; at + 4 <= from + length;) {
        const uint16_t tag = ZipGet16(b, at), size = ZipGet16(b, at + 2);
        if (at + 4 + size > from + length) return;
        take(tag, at, size);
        at += 4 + size;
    }
}
