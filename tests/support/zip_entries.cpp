/*
 * Reads a zip into memory whole and walks its central directory, giving back each entry with its
 * stored bytes. The end record supplies the entry count and the directory's start; each directory
 * record then leads to its local header, whose own name and extra lengths place the data.
 * ReadZipEntries checks that a record's fixed part fits before it reads the fields.
 */
#include "support/zip_entries.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

uint32_t Get16(const std::string& s, size_t at) {
    // The casts keep a byte above 0x7F from being sign-extended where char is signed; the bytes 34
    // 12 give 0x1234.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | Get16(s, at + 2) << 16; }

}  // namespace

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<ZipEntryBytes> ReadZipEntries(const std::string& path) {
    std::vector<ZipEntryBytes> entries;
    std::string zip = ReadHostFile(path);
    // The end record comes last, so the search runs backwards; its fixed part is 22 bytes.
    size_t eocd = zip.rfind(std::string("PK\5\6", 4));
    if (eocd == std::string::npos || eocd + 22 > zip.size()) return entries;
    uint32_t count = Get16(zip, eocd + 10);
    size_t at = Get32(zip, eocd + 16);
    for (uint32_t i = 0; i < count && at + 46 <= zip.size(); i++) {
        ZipEntryBytes e;
        e.crc = Get32(zip, at + 16);
        e.compressedSize = Get32(zip, at + 20);
        e.uncompressedSize = Get32(zip, at + 24);
        uint32_t nameLength = Get16(zip, at + 28);
        e.externalAttributes = Get32(zip, at + 38);
        e.localHeaderOffset = Get32(zip, at + 42);
        e.name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + Get16(zip, at + 30) + Get16(zip, at + 32);
        size_t local = e.localHeaderOffset;
        // A local header past the end drops the entries read so far as well.
        if (local + 30 > zip.size()) return {};
        e.localFlags = Get16(zip, local + 6);
        e.method = Get16(zip, local + 8);
        e.localTime = Get16(zip, local + 10);
        e.localDate = Get16(zip, local + 12);
        e.localCrc = Get32(zip, local + 14);
        e.localCompressed = Get32(zip, local + 18);
        e.localUncompressed = Get32(zip, local + 22);
        e.dataOffset = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
        e.data = zip.substr(e.dataOffset, e.compressedSize);
        entries.push_back(e);
    }
    return entries;
}

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }
