// The extraction run: every entry of the archive, from the central directory (single volume)
// or the local headers one after the other (multi-volume), written below `destDir`.
#include "archive/driver.h"

#include <cstdint>
#include <cstring>

#include "archive/entry.h"
#include "archive/paths.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "archive/zip_records.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/windows.h"
#include "ui/dialogs.h"
#include "ui/pump.h"
#include "volumes/cipher.h"
#include "volumes/volume.h"

namespace {

constexpr int AnsiPathSize = 300;  // a path converted for the kernel's file calls

const char CopyingText[] = " Copying: %s";
const char CanceledText[] = " Copy Canceled";
const char ErrorCaption[] = "Extraction Error";
const char CreateErrorText[] =
    "An error occurred extracting %s (this file might currently be in use).  Would you like to "
    "try copying the file again?";
const char DataErrorText[] =
    "An error occurred extracting %s (the file's data is damaged or could not be written).  "
    "Would you like to try copying the file again?";
const char NameTooLongText[] =
    "The file %s could not be extracted: its name is too long for the destination folder.";
const char RetryRefusedText[] =
    "The file %s cannot be extracted again: its data began in an earlier part of the archive, "
    "which is no longer open.";
const char DirectoryDamagedText[] =
    "The archive's directory is damaged or incomplete; not every file could be extracted.";

// What one entry takes from its headers: the central header in a single-volume archive,
// the local header in a multi-volume set.
struct EntryInfo {
    uint16_t method, date, time;
    LONG compressedSize, uncompressedSize;
    uint16_t attributes;  // MS-DOS attributes; 0x10 marks a folder entry
    bool hasCrc;          // false where the archive holds no CRC-32 for the entry
    uint32_t crc;
};

void ReportCancel() {
    SendMessage(sfx.mainWindow, WM_EXTRACT_STATUS, 0, reinterpret_cast<LPARAM>(CanceledText));
    SendMessage(sfx.mainWindow, WM_EXTRACT_FINISHED, 0, 0);
}

// Offsets and sizes from the headers are signed 32-bit, and sums of them can pass 2^31. Such
// a sum names no place the program can read; it is held at the end of the range instead of
// wrapping round to some other place.
LONG Clamped(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<LONG>(value);
}

bool ReadExactly(void* buffer, uint16_t count) {
    return dos_read(sfx.archiveFile, buffer, count) == static_cast<int16_t>(count);
}

// The central directory read ahead: its headers stand one behind the other, so most of them
// come out of this window instead of a seek and two reads each.
struct DirectoryWindow {
    LONG start = -1;  // archive offset of bytes[0]; -1 when empty
    int16_t fill = 0;
    uint8_t bytes[1024];
};

// count bytes of the archive at offset, through the window; false when the file ends first.
bool ReadDirectory(DirectoryWindow* w, LONG offset, void* buffer, uint16_t count) {
    bool inside = w->start >= 0 && offset >= w->start && offset - w->start + count <= w->fill;
    if (!inside) {
        if (dos_seek(sfx.archiveFile, offset, 0) != offset) return false;
        if (count > sizeof w->bytes) {
            w->start = -1;
            return ReadExactly(buffer, count);
        }
        int16_t n = dos_read(sfx.archiveFile, w->bytes, sizeof w->bytes);
        w->start = offset;
        w->fill = n > 0 ? n : 0;
        if (count > w->fill) return false;
    }
    memcpy(buffer, w->bytes + (offset - w->start), count);
    return true;
}

bool ReadCentralHeader(DirectoryWindow* w, LONG offset, CentralFileHeader* header) {
    uint8_t bytes[CentralFileHeaderSize];
    if (!ReadDirectory(w, offset, bytes, sizeof bytes)) return false;
    DecodeCentralFileHeader(bytes, header);
    return true;
}

bool ReadLocalHeader(LocalFileHeader* header) {
    uint8_t bytes[LocalFileHeaderSize];
    if (!ReadExactly(bytes, sizeof bytes)) return false;
    DecodeLocalFileHeader(bytes, header);
    return true;
}

// Reads a name of `length` bytes into name (260 bytes); false when the file ends first.
// A name that cannot fit is not read whole: its first bytes serve the messages.
bool ReadName(char* name, uint16_t length) {
    uint16_t take = length < PathSize ? length : PathSize - 1;
    if (!ReadExactly(name, take)) return false;
    name[take] = 0;
    return true;
}

void SetDateAndTime(const char* path, const EntryInfo& info) {
    char shortPath[PathSize];
    if (ShortPathOf(path, shortPath, sizeof shortPath) == 0) return;
    int16_t handle;
    if (dos_open_handle(shortPath, &handle) != 0) return;
    dos_setftime(handle, info.date, info.time);
    dos_close_handle(handle);
}

// Yes, No or Cancel to the question whether to try the entry again.
int16_t AskRetry(const char* text) {
    char message[PathSize + 200];
    wsprintf(message, text, sfx.destDir);
    return MessageBox(sfx.mainWindow, message, ErrorCaption,
                      MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void Tell(const char* text, const char* name) {
    char message[PathSize + 200];
    wsprintf(message, text, name);
    MessageBox(sfx.mainWindow, message, ErrorCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

// Zips made on other systems may mark a folder by its trailing "/" alone.
bool NamesFolder(const char* name, uint16_t length) {
    return length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
}

// Clears the attributes of what stands at path and removes it if it is a file, so that an
// existing file, read-only too, is replaced. Most paths are new: a look first spares both
// calls (a name with wildcards goes to them all the same, since the look does not take it).
void ClearPlace(const char* path) {
    DosStat status;
    if (!strpbrk(path, "*?") && dos_stat(path, &status) != 0) return;
    dos_setfileattr(path, 0);
    RemoveFile(path);
}

bool FileExists(const char* path) {
    DosStat status;
    return dos_stat(path, &status) == 0 && !(status.attributes & DosDirectory);
}

// In a multi-volume set, an entry whose data runs on past the end of the open volume and
// was not read to its end (skipped, or failed before it got there): the rest of its data is
// stepped over in the volumes that follow, rather than searched for the next header, where
// the data itself (a stored zip's own headers) could be taken for an entry. dataStart: the
// entry's data in the volume of its header (encryption header included); landing: where the
// data was read up to when a read switched volumes (`tailSize` then tells what was left).
// False when the next volume could not be opened: the set ends there.
bool StepOverRest(const LocalFileHeader& local, LONG dataStart, LONG landing,
                  uint16_t volumeOfEntry) {
    if (sfx.archiveFile < 0 || !sfx.moreVolumes) return true;
    const LONG header = (local.flags & FlagEncrypted) ? EncryptionHeaderSize : 0;
    const bool known = local.compressedSize != 0 || local.uncompressedSize == 0;
    // In 64 bits: sizes from the headers may be anything, and their sums pass 2^31.
    int64_t over = 0;   // bytes of the entry beyond the end of the open volume
    int64_t seen = -1;  // size unknown: bytes of its data (behind the header) in this volume
    if (sfx.tailSize != 0) {
        over = static_cast<int64_t>(landing) + sfx.tailSize - sfx.archiveSize;
    } else if (sfx.volumeIndex != volumeOfEntry) {
        return true;  // read on into a volume that gave no size: left to the scan
    } else if (known) {
        over = static_cast<int64_t>(dataStart) + local.compressedSize - sfx.archiveSize;
    } else {
        // The size comes with the next volume: the data runs to the end of this one.
        seen = static_cast<int64_t>(sfx.archiveSize) - dataStart - header;
    }
    if (seen < 0 && over <= 0) return true;
    while (true) {
        dos_close(sfx.archiveFile);
        sfx.archiveFile = -1;
        OpenNextVolume();
        if (sfx.archivePos == 0) return false;
        if (seen >= 0) {
            over = static_cast<int64_t>(sfx.continuationSize) - seen;
            seen = -1;
        }
        if (over < 0) over = 0;
        int64_t room = static_cast<int64_t>(sfx.archiveSize) - sfx.archivePos;
        if (room < 0) room = 0;
        if (over <= room) {
            sfx.archivePos += static_cast<LONG>(over);
            return true;
        }
        over -= room;
    }
}

}  // namespace

void ExtractAll() {
    int l0 = static_cast<int>(strlen(sfx.destDir));
    if (l0 == 0 || sfx.destDir[l0 - 1] != '\\') {
        if (l0 + 1 < PathSize) {
            sfx.destDir[l0] = '\\';
            sfx.destDir[l0 + 1] = 0;
        }
    }
    const int base = static_cast<int>(strlen(sfx.destDir));

    LONG dirPos = sfx.dirOffset;
    DirectoryWindow directory;
    sfx.bytesDone = 0;
    if (sfx.multiVolume) sfx.entryCount = 1000000;

    char path[PathSize];
    for (LONG index = 0; index < sfx.entryCount;) {
        PumpMessages();
        if (sfx.cancelRequested) {
            ReportCancel();
            sfx.destDir[l0] = 0;
            return;
        }

        // The entry's headers and name.
        CentralFileHeader central{};
        LocalFileHeader local{};
        char name[PathSize];
        uint16_t nameLength;
        LONG localHeaderPos = 0;
        uint16_t volumeOfEntry = sfx.volumeIndex;
        EntryInfo info{};
        bool headersRead;
        if (!sfx.multiVolume) {
            // A name that cannot fit is not read whole: its first bytes serve the messages.
            headersRead = ReadCentralHeader(&directory, dirPos, &central);
            uint16_t take = central.nameLength < PathSize ? central.nameLength : PathSize - 1;
            headersRead = headersRead &&
                          ReadDirectory(&directory, dirPos + CentralFileHeaderSize, name, take);
            name[take] = 0;
            nameLength = central.nameLength;
        } else {
            SeekNextLocalHeader();
            if (sfx.archivePos == 0) break;
            localHeaderPos = sfx.archivePos;
            volumeOfEntry = sfx.volumeIndex;
            headersRead = dos_seek(sfx.archiveFile, sfx.archivePos, 0) == sfx.archivePos &&
                          ReadLocalHeader(&local) && ReadName(name, local.nameLength);
            nameLength = local.nameLength;
        }
        if (!headersRead) {
            // The directory ends before its declared count: stop, and say so.
            MessageBox(sfx.mainWindow, DirectoryDamagedText, ErrorCaption,
                       MB_OK | MB_ICONSTOP | MB_TASKMODAL);
            sfx.cancelRequested = 1;
            ReportCancel();
            sfx.destDir[l0] = 0;
            return;
        }

        EntryPath composed =
            nameLength < PathSize ? ComposeEntryPath(base, name, nameLength) : EntryPath::TooLong;
        if (composed == EntryPath::TooLong) sfx.destDir[base] = 0;

        char status[PathSize + 20];
        wsprintf(status, CopyingText, sfx.destDir);
        LONG perMille = 0;
        bool report = true;
        if (!sfx.multiVolume) {
            perMille = sfx.totalSize != 0 ? PerMille(sfx.bytesDone, sfx.totalSize) : 0;
        } else if (sfx.archiveSize != 0) {
            perMille = PerMille(sfx.archivePos, sfx.archiveSize);
        } else {
            report = false;
        }
        if (report)
            SendMessage(sfx.mainWindow, WM_EXTRACT_STATUS, static_cast<WPARAM>(perMille),
                        reinterpret_cast<LPARAM>(status));

        LONG dataOffset = 0;
        if (!sfx.multiVolume) {
            bool localRead = dos_seek(sfx.archiveFile, central.localHeaderOffset, 0) ==
                                 central.localHeaderOffset &&
                             ReadLocalHeader(&local);
            if (!localRead) local = LocalFileHeader{};
            dataOffset = Clamped(static_cast<int64_t>(central.localHeaderOffset) +
                                 LocalFileHeaderSize + local.nameLength + local.extraLength);
            info = {central.method,
                    central.date,
                    central.time,
                    central.compressedSize,
                    central.uncompressedSize,
                    static_cast<uint16_t>(central.externalAttributes & 0xFFFF),
                    true,
                    central.crc32};
        } else {
            info = {local.method,
                    local.date,
                    local.time,
                    local.compressedSize,
                    local.uncompressedSize,
                    static_cast<uint16_t>(local.flags >> 8),
                    !((local.flags & FlagDataDescriptor) && local.crc32 == 0),
                    local.crc32};
        }

        int16_t proceed = 1, result = 0, encrypted = 0;
        bool damaged = false;
        if (sfx.multiVolume) {
            sfx.archivePos = Clamped(static_cast<int64_t>(sfx.archivePos) + LocalFileHeaderSize +
                                     local.nameLength + local.extraLength);
            dataOffset = sfx.archivePos;
        }
        sfx.continuationSize = 0;
        sfx.tailSize = 0;

        if (composed == EntryPath::TooLong) {
            Tell(NameTooLongText, name);
            proceed = 0;
        } else if (composed == EntryPath::DotDot) {
            proceed = 0;
        } else if ((info.attributes & DosDirectory) || NamesFolder(name, nameLength)) {
            ShortenPath(sfx.destDir, path);
            CreateParentFolders(path);
            ClearPlace(path);
            MakeFolder(path);
            result = 1;
        } else {
            if (local.flags & FlagEncrypted) {
                encrypted = 1;
                uint8_t header[EncryptionHeaderSize];
                if (dos_seek(sfx.archiveFile, dataOffset, 0) != dataOffset ||
                    !ReadExactly(header, EncryptionHeaderSize)) {
                    // The archive ends before the header does: no password could open the
                    // entry, so it goes to the retry question as damaged rather than asking
                    // for a password for ever.
                    damaged = true;
                } else {
                    uint32_t check = PasswordCheckValue(local.flags, local.crc32, local.time);
                    if (!UnlockEntry(sfx.destDir + base, header, check)) {
                        sfx.destDir[l0] = 0;
                        return;
                    }
                }
            }
            if (!damaged && sfx.confirmOverwrite) {
                ShortenPath(sfx.destDir, path);
                // The kernel takes names in the Windows code page, the archive's are DOS.
                char ansi[AnsiPathSize];
                OemToAnsi(path, ansi);
                HFILE existing = _lopen(ansi, OF_READ);
                if (existing != HFILE_ERROR) {
                    _lclose(existing);
                    int16_t answer = AskOverwrite();
                    if (answer == 2) sfx.confirmOverwrite = 0;
                    if (answer == 1) proceed = 0;
                }
                if (proceed) ClearPlace(path);
            }
            if (proceed && !damaged) {
                // The local sizes are 0 when a data descriptor follows the data; a single
                // volume's central header always has them, so there they decide.
                const LONG knownCompressed =
                    sfx.multiVolume ? local.compressedSize : central.compressedSize;
                const LONG knownUncompressed =
                    sfx.multiVolume ? local.uncompressedSize : central.uncompressedSize;
                sfx.sizesKnown = knownCompressed != 0 || knownUncompressed == 0;
                ShortenPath(sfx.destDir, path);
                ClearPlace(path);
                LONG header = encrypted ? EncryptionHeaderSize : 0;
                result = ExtractEntry(
                    path, sfx.archiveFile, Clamped(static_cast<int64_t>(dataOffset) + header),
                    info.method, Clamped(static_cast<int64_t>(info.compressedSize) - header),
                    info.uncompressedSize, encrypted);
                if (sfx.cancelRequested) break;
                if (result == 1 && info.hasCrc && sfx.outputCrc != info.crc) result = 0;
                if (result == 1) {
                    SetDateAndTime(path, info);
                } else {
                    damaged = FileExists(path);
                    // A wrong password can pass the one-byte test and then give data that
                    // fails to inflate or to match the CRC-32: a retry asks for it again.
                    if (damaged && encrypted) ClearSecret(sfx.password, sizeof sfx.password);
                }
            }
        }

        const LONG landing = sfx.archivePos;  // multi-volume: where step 17 starts from
        if (sfx.multiVolume) {
            // A negative size would lead the next scan back to this entry's own header, and
            // the run would extract it again and again.
            LONG step = sfx.tailSize != 0 ? sfx.tailSize : local.compressedSize;
            if (step < 0) step = 0;
            sfx.archivePos = Clamped(static_cast<int64_t>(sfx.archivePos) + step);
            if (encrypted && sfx.archivePos >= EncryptionHeaderSize)
                sfx.archivePos -= EncryptionHeaderSize;
        }
        if (result == 1) {
            ShortenPath(sfx.destDir, path);
            dos_setfileattr(path, info.attributes & ~DosDirectory);
        }
        bool retry = false;
        if (result == 0 && proceed == 1) {
            int16_t answer = AskRetry(damaged ? DataErrorText : CreateErrorText);
            if (answer == IDCANCEL) {
                ReportCancel();
                sfx.cancelRequested = 1;
                sfx.destDir[l0] = 0;
                return;
            }
            if (answer == IDYES) {
                if (!sfx.multiVolume) {
                    retry = true;
                } else if (sfx.volumeIndex == volumeOfEntry && sfx.archiveFile >= 0) {
                    // The entry's volume is still open (a switch that failed has closed it).
                    sfx.archivePos = localHeaderPos;
                    retry = true;
                } else {
                    Tell(RetryRefusedText, sfx.destDir);
                }
            }
        }
        if (!retry) {
            if (!sfx.multiVolume)
                dirPos += CentralFileHeaderSize + central.nameLength + central.extraLength +
                          central.commentLength;
            index++;
        }
        sfx.destDir[base] = 0;
        // The set could not be followed past this entry: its end, as after the last entry.
        if (!retry && sfx.multiVolume && !StepOverRest(local, dataOffset, landing, volumeOfEntry))
            break;
    }

    sfx.destDir[l0] = 0;
    if (!sfx.cancelRequested) SendMessage(sfx.mainWindow, WM_EXTRACT_FINISHED, 1, 0);
}
