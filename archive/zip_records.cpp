/*
 * Copies the fixed part of each record into its struct by explicit byte offset, so neither struct
 * padding nor the host's byte order matters; the signature is copied without being compared.
 */
#include "archive/zip_records.h"

namespace {

// Sizes and offsets are unsigned 32-bit fields, held in 64 bits so that none turns negative.
int64_t GetSize(const uint8_t* p) { return static_cast<int64_t>(Get32(p)); }

}  // namespace

void DecodeEndOfCentralDir(const uint8_t* b, EndOfCentralDir* r) {
    r->signature = Get32(b);
    r->diskNumber = Get16(b + 4);
    r->directoryDisk = Get16(b + 6);
    r->entriesOnDisk = Get16(b + 8);
    r->totalEntries = Get16(b + 10);
    r->directorySize = GetSize(b + 12);
    r->directoryOffset = GetSize(b + 16);
    r->commentLength = Get16(b + 20);
}

void DecodeCentralFileHeader(const uint8_t* b, CentralFileHeader* r) {
    r->signature = Get32(b);
    r->versionMadeBy = Get16(b + 4);
    r->versionNeeded = Get16(b + 6);
    r->flags = Get16(b + 8);
    r->method = Get16(b + 10);
    r->time = Get16(b + 12);
    r->date = Get16(b + 14);
    r->crc32 = Get32(b + 16);
    // A field of FF FF FF FF becomes 4294967295, not -1, which lets TakeZip64Values match it
    // against Zip64Marker and replace it.
    r->compressedSize = GetSize(b + 20);
    r->uncompressedSize = GetSize(b + 24);
    r->nameLength = Get16(b + 28);
    r->extraLength = Get16(b + 30);
    r->commentLength = Get16(b + 32);
    r->diskNumberStart = Get16(b + 34);
    r->internalAttributes = Get16(b + 36);
    r->externalAttributes = Get32(b + 38);
    r->localHeaderOffset = GetSize(b + 42);
}

void DecodeLocalFileHeader(const uint8_t* b, LocalFileHeader* r) {
    r->signature = Get32(b);
    // With no versionMadeBy in this record, the fields from here to extraLength sit two bytes
    // lower than in the central header: flags at 6, not 8.
    r->versionNeeded = Get16(b + 4);
    r->flags = Get16(b + 6);
    r->method = Get16(b + 8);
    r->time = Get16(b + 10);
    r->date = Get16(b + 12);
    r->crc32 = Get32(b + 14);
    r->compressedSize = GetSize(b + 18);
    r->uncompressedSize = GetSize(b + 22);
    r->nameLength = Get16(b + 26);
    r->extraLength = Get16(b + 28);
}
