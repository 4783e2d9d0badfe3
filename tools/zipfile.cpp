#include "tools/zipfile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/sfx_format.h"

namespace {

constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint64_t EndSize = 22, CentralSize = 46, LocalSize = 30;

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

bool FindEnd(const std::vector<uint8_t>& b, uint64_t* endAt) {
    if (b.size() < EndSize) return false;
    // The record nearest the end whose comment reaches exactly to the end of the file.
    uint64_t lowest = b.size() > EndSize + 0xFFFF ? b.size() - EndSize - 0xFFFF : 0;
    for (uint64_t at = b.size() - EndSize + 1; at-- > lowest;) {
        if (ZipGet32(b, at) == EndSignature && at + EndSize + ZipGet16(b, at + 20) == b.size()) {
            *endAt = at;
            return true;
        }
    }
    return false;
}

}  // namespace

uint16_t ZipGet16(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t ZipGet32(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void ZipPut32(std::vector<uint8_t>& b, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool LoadZip(const std::string& path, ZipFile* zip, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open the zip file " + path);
    zip->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, "cannot read the zip file " + path);
    const std::vector<uint8_t>& b = zip->bytes;
    if (b.size() > sfxfile::MaxFileSize)
        return Fail(error, path + " is larger than a self-extractor can be (2 GiB)");
    if (!FindEnd(b, &zip->endAt))
        return Fail(error, path + " is not a zip file (no end-of-central-directory record)");

    uint64_t end = zip->endAt;
    if (end >= 20 && ZipGet32(b, end - 20) == Zip64LocatorSignature)
        return Fail(error, path + " is a Zip64 archive, which the self-extractor cannot read");
    uint16_t disk = ZipGet16(b, end + 4), directoryDisk = ZipGet16(b, end + 6);
    uint16_t onDisk = ZipGet16(b, end + 8), total = ZipGet16(b, end + 10);
    if (disk != 0 || directoryDisk != 0 || onDisk != total)
        return Fail(error, path + " is one part of a split zip; give the whole archive");
    zip->directorySize = ZipGet32(b, end + 12);
    uint64_t storedOffset = ZipGet32(b, end + 16);
    if (zip->directorySize + storedOffset > end)
        return Fail(error, path + " is damaged: its central directory lies outside the file");
    // Bytes in front of the archive (a prepended stub, for one) shift every offset alike.
    zip->prefix = end - zip->directorySize - storedOffset;
    zip->directoryAt = storedOffset + zip->prefix;

    // The comment must not hold the record's signature: the stub takes the one nearest the end.
    for (uint64_t at = end + EndSize; at + 4 <= b.size(); at++)
        if (ZipGet32(b, at) == EndSignature)
            return Fail(error, path + " has a comment that holds the end-of-central-directory "
                                      "signature; the self-extractor would misread it");

    uint64_t at = zip->directoryAt;
    zip->entries.clear();
    for (uint32_t i = 0; i < total; i++) {
        std::string where = path + ": central header " + std::to_string(i + 1);
        if (at + CentralSize > end || ZipGet32(b, at) != CentralSignature)
            return Fail(error, where + " is missing or damaged");
        ZipEntry entry;
        entry.centralAt = at;
        entry.flags = ZipGet16(b, at + 8);
        entry.compressedSize = ZipGet32(b, at + 20);
        entry.uncompressedSize = ZipGet32(b, at + 24);
        uint16_t nameLength = ZipGet16(b, at + 28);
        uint64_t step = CentralSize + nameLength + ZipGet16(b, at + 30) + ZipGet16(b, at + 32);
        if (at + step > end) return Fail(error, where + " runs past the directory");
        entry.name.assign(b.begin() + at + CentralSize, b.begin() + at + CentralSize + nameLength);
        uint32_t localOffset = ZipGet32(b, at + 42);
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
            localOffset == 0xFFFFFFFF || ZipGet16(b, at + 34) != 0)
            return Fail(error, path + ": entry " + entry.name +
                                   " needs Zip64, which the "
                                   "self-extractor cannot read");
        entry.localAt = localOffset + zip->prefix;
        if (entry.localAt + LocalSize > zip->directoryAt ||
            ZipGet32(b, entry.localAt) != LocalSignature)
            return Fail(error,
                        path + ": the local header of " + entry.name + " is missing or damaged");
        entry.dataAt = entry.localAt + LocalSize + ZipGet16(b, entry.localAt + 26) +
                       ZipGet16(b, entry.localAt + 28);
        if (entry.dataAt + entry.compressedSize > zip->directoryAt)
            return Fail(error, path + ": the data of " + entry.name + " runs past the file");
        zip->entries.push_back(entry);
        at += step;
    }
    if (at != zip->directoryAt + zip->directorySize)
        return Fail(error, path + " is damaged: its central directory size does not match");
    return true;
}

bool RebasedZip(const ZipFile& zip, uint64_t base, std::vector<uint8_t>* out, std::string* error) {
    if (base + zip.bytes.size() > sfxfile::MaxFileSize)
        return Fail(error, "the self-extractor would be larger than 2 GiB");
    *out = zip.bytes;
    // Offsets are stored relative to the zip's first record; in the output they count from
    // the start of the combined file.
    uint64_t shift = base + zip.prefix;
    for (const ZipEntry& entry : zip.entries)
        ZipPut32(*out, entry.centralAt + 42, static_cast<uint32_t>(entry.localAt + base));
    ZipPut32(*out, zip.endAt + 16,
             static_cast<uint32_t>(ZipGet32(zip.bytes, zip.endAt + 16) + shift));
    return true;
}
