#include "archive/directory.h"

#include <cstdint>

#include "archive/state.h"
#include "archive/zip_extra.h"
#include "archive/zip_records.h"
#include "platform/kernel/dos.h"

namespace {

// The offset of the end-of-central-directory signature nearest the end of the file, or -1.
// A signature with fewer than a record's bytes behind it is no record's: the record's own
// fields can spell it (an entry count of 0x4B50 and a directory size of 0x....0605).
int64_t FindEndOfCentralDir() {
    uint8_t window[DirectorySearchWindow];
    int64_t start = sfx.archiveSize - DirectorySearchWindow;
    if (start < 0) start = 0;
    for (;;) {
        if (dos_seek(sfx.archiveFile, start, 0) != start) return -1;
        int16_t n = dos_read(sfx.archiveFile, window, DirectorySearchWindow);
        int last = n - 5;
        if (sfx.archiveSize - EndOfCentralDirSize - start < last)
            last = static_cast<int>(sfx.archiveSize - EndOfCentralDirSize - start);
        for (int i = last; i >= 0; i--)
            if (HasSignature(window + i, EndOfCentralDirTag)) return start + i;
        if (start == 0) return -1;
        start -= DirectorySearchStep;
        if (start < 0) start = 0;
    }
}

bool ReadAt(int64_t offset, void* buffer, uint16_t count) {
    return dos_seek(sfx.archiveFile, offset, 0) == offset &&
           dos_read(sfx.archiveFile, buffer, count) == static_cast<int16_t>(count);
}

int64_t Clamp64(uint64_t value) {
    return value > static_cast<uint64_t>(INT64_MAX / 2) ? INT64_MAX / 2
                                                        : static_cast<int64_t>(value);
}

// The Zip64 end record, where its locator stands right in front of the end record: its entry
// count and directory replace the classic record's. False where there is none.
bool ReadZip64End(EndOfCentralDir* end, int64_t* entries) {
    uint8_t locator[Zip64LocatorSize], record[Zip64EndOfCentralDirSize];
    if (sfx.eocdOffset < Zip64LocatorSize ||
        !ReadAt(sfx.eocdOffset - Zip64LocatorSize, locator, sizeof locator) ||
        !HasSignature(locator, Zip64LocatorTag))
        return false;
    int64_t at = Clamp64(Get64(locator + 8));
    if (!ReadAt(at, record, sizeof record) || !HasSignature(record, Zip64EndTag)) return false;
    *entries = Clamp64(Get64(record + 32));
    end->directorySize = Clamp64(Get64(record + 40));
    end->directoryOffset = Clamp64(Get64(record + 48));
    return true;
}

// The entry's uncompressed size, from its Zip64 field where the header defers to it.
int64_t UncompressedSize(const CentralFileHeader& header, int64_t position) {
    int64_t uncompressed = header.uncompressedSize;
    if (uncompressed != Zip64Marker) return uncompressed;
    uint8_t extra[256];
    uint16_t length = header.extraLength < sizeof extra ? header.extraLength : sizeof extra;
    int64_t compressed = header.compressedSize, offset = header.localHeaderOffset;
    if (ReadAt(position + CentralFileHeaderSize + header.nameLength, extra, length))
        TakeZip64Values(extra, length, &uncompressed, &compressed, &offset);
    return uncompressed;
}

}  // namespace

bool ReadZipDirectory() {
    int64_t size = dos_seek(sfx.archiveFile, 0, 2);
    if (size == -1) return false;
    sfx.archiveSize = size;
    int64_t found = FindEndOfCentralDir();
    if (found < 0) return false;
    sfx.eocdOffset = found;

    // A record cut off by the end of the file is no record.
    uint8_t bytes[CentralFileHeaderSize];
    if (!ReadAt(sfx.eocdOffset, bytes, EndOfCentralDirSize)) return false;
    EndOfCentralDir end;
    DecodeEndOfCentralDir(bytes, &end);
    int64_t entries = end.totalEntries;
    const bool zip64 = ReadZip64End(&end, &entries);
    sfx.dirOffset = 0;
    if (entries == 0 && end.directorySize == 0) return true;
    sfx.dirOffset = end.directoryOffset;

    // The count decides how far the walk goes, and so does the directory's stated size: the
    // headers it holds beyond the count are read too.
    int64_t position = sfx.dirOffset;
    const int64_t directoryEnd =
        end.directorySize > INT64_MAX / 2 - position ? INT64_MAX / 2 : position + end.directorySize;
    int64_t counted = 0, total = sfx.totalSize;
    while (counted < entries || position < directoryEnd) {
        // Names and comments are stepped over, not read; the extra field only for Zip64. What
        // lacks the header's signature is no header (the directory is elsewhere, or damaged):
        // the walk ends there, as where the file ends.
        if (!ReadAt(position, bytes, CentralFileHeaderSize) ||
            !HasSignature(bytes, CentralFileHeaderTag))
            break;
        CentralFileHeader header;
        DecodeCentralFileHeader(bytes, &header);
        int64_t uncompressed = UncompressedSize(header, position);
        // Sizes that lie are held at a sum no file reaches rather than wrapping round.
        total = uncompressed > INT64_MAX / 2 - total ? INT64_MAX / 2 : total + uncompressed;
        counted++;
        position +=
            CentralFileHeaderSize + header.nameLength + header.extraLength + header.commentLength;
    }
    if (counted == 0) sfx.dirOffset = 0;
    sfx.totalSize = total;
    sfx.entryCount = counted;
    // The file position stays behind the last header read.
    dos_seek(sfx.archiveFile, position, 0);
    // A 16-bit count that wrapped round, as writers without Zip64 leave more than 65,535
    // entries, is the headers' number modulo 65,536; any other count that differs from it
    // marks the directory damaged, though every header read is an entry.
    const bool wrapped = !zip64 && counted > entries && counted % 65536 == entries;
    return counted == entries || wrapped;
}

std::string ReadArchiveComment() {
    std::string comment;
    uint8_t record[EndOfCentralDirSize];
    if (sfx.multiVolume || sfx.eocdOffset <= 0 || !ReadAt(sfx.eocdOffset, record, sizeof record) ||
        !HasSignature(record, EndOfCentralDirTag))
        return comment;
    int64_t left = sfx.archiveSize - sfx.eocdOffset - EndOfCentralDirSize;
    if (left > Get16(record + 20)) left = Get16(record + 20);
    if (left <= 0 || dos_seek(sfx.archiveFile, sfx.eocdOffset + EndOfCentralDirSize, 0) < 0)
        return comment;
    // In pieces a DOS read takes.
    uint8_t piece[16384];
    while (left > 0) {
        const int16_t n =
            dos_read(sfx.archiveFile, piece, static_cast<uint16_t>(left < 16384 ? left : 16384));
        if (n <= 0) break;
        comment.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
        left -= n;
    }
    return comment;
}
