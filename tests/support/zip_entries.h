// The entries of a zip file on the host, read straight from its bytes for use as an oracle:
// each local header's fields, with the sizes and CRC-32 of the central directory, and the
// entry's stored bytes (encryption header included).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntryBytes {
    std::string name;
    uint16_t localFlags = 0, method = 0, localTime = 0, localDate = 0;
    uint32_t localCrc = 0, localCompressed = 0, localUncompressed = 0;
    uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;  // from the central directory
    uint32_t externalAttributes = 0;
    uint64_t localHeaderOffset = 0, dataOffset = 0;
    std::string data;  // compressedSize bytes from dataOffset
};

std::string ReadHostFile(const std::string& path);
// Every entry in central-directory order; empty when the file is no zip.
std::vector<ZipEntryBytes> ReadZipEntries(const std::string& path);
// Runs a shell command line; true when it exited with 0.
bool RunShell(const std::string& command);
