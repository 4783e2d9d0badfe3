// A zip archive read whole for the builder, checked so that every stored offset can be moved:
// one disk, no Zip64, central and local headers where the directory says.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
    uint64_t centralAt;  // the central header, in the zip's bytes
    uint64_t localAt;    // the local header, in the zip's bytes
    uint64_t dataAt;     // the entry's data (behind the local name and extra field)
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t flags;
    std::string name;
};

struct ZipFile {
    std::vector<uint8_t> bytes;
    uint64_t endAt;        // the end-of-central-directory record
    uint64_t directoryAt;  // the first central header
    uint64_t directorySize;
    uint64_t prefix;  // bytes in front of the archive that its offsets do not count
    std::vector<ZipEntry> entries;
};

// Reads and checks the zip; false with a message for the user when it cannot be used.
bool LoadZip(const std::string& path, ZipFile* zip, std::string* error);

// The zip's bytes with every stored offset (local header offsets, the central directory
// offset) made absolute for a file in which the zip starts at base.
bool RebasedZip(const ZipFile& zip, uint64_t base, std::vector<uint8_t>* out, std::string* error);

uint16_t ZipGet16(const std::vector<uint8_t>& b, uint64_t at);
uint32_t ZipGet32(const std::vector<uint8_t>& b, uint64_t at);
void ZipPut32(std::vector<uint8_t>& b, uint64_t at, uint32_t value);
