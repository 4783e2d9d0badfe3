#include "archive/directory.h"

#include <cstdint>

#include "archive/state.h"
#include "archive/zip_records.h"
#include "platform/kernel/dos.h"

namespace {

// The offset of the end-of-central-directory signature nearest the end of the file, or -1.
// A signature with fewer than a record's bytes behind it is no record's: the record's own
// fields can spell it (an entry count of 0x4B50 and a directory size of 0x....0605).
LONG FindEndOfCentralDir() {
    uint8_t window[DirectorySearchWindow];
    LONG start = sfx.archiveSize - DirectorySearchWindow;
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

}  // namespace

bool ReadZipDirectory() {
    LONG size = dos_seek(sfx.archiveFile, 0, 2);
    if (size == -1) return false;
    sfx.archiveSize = size;
    LONG found = FindEndOfCentralDir();
    if (found < 0) return false;
    sfx.eocdOffset = found;

    // A record cut off by the end of the file is no record.
    uint8_t bytes[CentralFileHeaderSize];
    if (dos_seek(sfx.archiveFile, sfx.eocdOffset, 0) != sfx.eocdOffset ||
        dos_read(sfx.archiveFile, bytes, EndOfCentralDirSize) != EndOfCentralDirSize)
        return false;
    EndOfCentralDir end;
    DecodeEndOfCentralDir(bytes, &end);
    sfx.dirOffset = 0;
    if (end.totalEntries == 0) return true;
    sfx.entryCount = end.totalEntries;
    sfx.dirOffset = end.directoryOffset;

    int64_t position = sfx.dirOffset;
    LONG counted = 0;
    uint32_t total = static_cast<uint32_t>(sfx.totalSize);
    for (LONG i = 0; i < end.totalEntries; i++) {
        // Names, extra fields and comments are stepped over, not read.
        if (position > INT32_MAX ||
            dos_seek(sfx.archiveFile, static_cast<LONG>(position), 0) != position ||
            dos_read(sfx.archiveFile, bytes, CentralFileHeaderSize) != CentralFileHeaderSize)
            break;
        CentralFileHeader header;
        DecodeCentralFileHeader(bytes, &header);
        // Signed 32-bit like every size here; summed without overflow traps.
        total += static_cast<uint32_t>(header.uncompressedSize);
        counted++;
        position +=
            CentralFileHeaderSize + header.nameLength + header.extraLength + header.commentLength;
    }
    sfx.totalSize = static_cast<LONG>(total);
    sfx.entryCount = counted;
    // The file position stays behind the last header read.
    if (position <= INT32_MAX) dos_seek(sfx.archiveFile, static_cast<LONG>(position), 0);
    return counted == end.totalEntries;
}
