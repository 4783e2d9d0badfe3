// The extraction run: every entry of the archive, from the central directory (single volume)
// or the local headers one after the other (multi-volume), written below `destDir`.
#include "archive/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/ahead.h"
#include "archive/entry.h"
#include "archive/entry_names.h"
#include "archive/methods.h"
#include "archive/paths.h"
#include "archive/questions.h"
#include "archive/run_report.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "archive/unix_entry.h"
#include "archive/zip_extra.h"
#include "archive/zip_records.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/host_memory.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/unix.h"
#include "platform/windows.h"
#include "volumes/aes_cipher.h"
#include "volumes/cipher.h"
#include "volumes/volume.h"

namespace {

const char CopyingText[] = " Copying: %s";
const char CanceledText[] = " Copy Canceled";
const char ErrorCaption[] = "Extraction Error";
const char CreateErrorText[] =
    "An error occurred extracting %s (this file might currently be in use).  Would you like to "
    "try copying the file again?";
const char DataErrorText[] =
    "An error occurred extracting %s (the file's data is damaged or could not be written).  "
    "Would you like to try copying the file again?";
// Data deciphered with a wrong password that passed the check byte (or the AES verifier)
// fails as damaged data does: nothing tells the two apart.
const char CipherErrorText[] =
    "An error occurred extracting %s (the file's data is damaged, or the password may be "
    "wrong).  Would you like to try copying the file again?";
const char PathTooLongText[] =
    "The file %s could not be extracted: its name is too long for the destination folder.";
const char RetryRefusedText[] =
    "The file %s cannot be extracted again: its data began in an earlier part of the archive, "
    "which is no longer open.";
const char LinkRefusedText[] =
    "The file %s could not be extracted: it is a link that leads outside the destination "
    "folder, or links cannot be made there.";
// The question where the host said why it refused the file: its cause instead of the guesses.
const char RefusedErrorText[] =
    "An error occurred extracting %s (it could not be written: %s).  Would you like to try "
    "copying the file again?";
const char DamagedReason[] = "its data is damaged";
const char CipherDamagedReason[] = "its data is damaged, or the password may be wrong";
const char DamagedTestReason[] = "damaged data (it fails to decode or to match its CRC-32)";
const char CipherDamagedTestReason[] =
    "damaged data, or the password may be wrong (it fails to decode or to match its CRC-32)";
const char AesDamagedTestReason[] =
    "damaged data, or the password may be wrong (it fails to decode or to match its "
    "authentication code)";
const char NotWrittenReason[] = "it could not be written";
const char NotWrittenBecause[] = "it could not be written (%s)";
const char OutsideReason[] = "its name leads outside the destination folder";
const char NoFileNameReason[] = "it has no file name";
const char TooLongReason[] = "its name is too long for the destination folder";
const char NameTooLongText[] =
    "The file %s could not be extracted: the name \"%s\" in it is longer than the %d bytes a "
    "file or folder name may have here.";
const char NameTooLongReason[] = "a file or folder name in it is longer than 255 bytes";
const char LinkReason[] = "it is a link that cannot be made here";
const char LinkTooLongText[] =
    "The file %s could not be extracted: it is a link whose target is longer than the 4095 bytes "
    "a link holds.";
const char LinkTooLongReason[] =
    "it is a link whose target is longer than the 4095 bytes a link holds";
const char UnansweredReason[] =
    "a file of its name exists, and nobody could be asked whether to replace it";
const char NoPasswordReason[] = "it is encrypted, and no password that opens it was given";
const char MemoryReason[] = "it needs more memory than this program allows";
const char MemoryRefusedText[] =
    "The file %s could not be extracted: it needs more memory than this program allows.";
const char DirectoryReason[] = "the archive's directory is damaged";
const char PartMissingReason[] = "a later part of the archive could not be opened";
const char PartsUnreadReason[] =
    "any other files in the later parts of the archive, which could not be opened";
const char SetDamagedReason[] = "a part of the archive is damaged or cut short";
const char SetDamagedText[] =
    "A part of the archive is damaged or cut short; the files behind the damage could not be "
    "extracted.";
const char DirectoryDamagedText[] =
    "The archive's directory is damaged or incomplete; not every file could be extracted.";

// What one entry takes from its headers: the central header in a single-volume archive,
// the local header in a multi-volume set.
struct EntryInfo {
    uint16_t method, date, time;
    int64_t compressedSize, uncompressedSize;
    uint16_t attributes;  // MS-DOS attributes; 0x10 marks a folder entry
    bool hasCrc;          // false where the archive holds no CRC-32 for the entry
    uint32_t crc;
    uint32_t unixMode;  // type and permission bits where a Unix host made the entry; else 0
    ExtraTime utc;      // the modification time in UTC from the extra fields, if any
};

bool ReadExactly(void* buffer, uint16_t count) {
    return dos_read(sfx.archiveFile, buffer, count) == static_cast<int16_t>(count);
}

// The central directory read ahead: its headers stand one behind the other, so most of them
// come out of this window instead of a seek and two reads each.
struct DirectoryWindow {
    int64_t start = -1;  // archive offset of bytes[0]; -1 when empty
    int16_t fill = 0;
    uint8_t bytes[1024];
};

// count bytes of the archive at offset, through the window; false when the file ends first.
bool ReadDirectory(DirectoryWindow* w, int64_t offset, void* buffer, uint16_t count) {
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

// False where the directory ends: no whole header there, or one without its signature.
bool ReadCentralHeader(DirectoryWindow* w, int64_t offset, CentralFileHeader* header) {
    uint8_t bytes[CentralFileHeaderSize];
    if (!ReadDirectory(w, offset, bytes, sizeof bytes) ||
        !HasSignature(bytes, CentralFileHeaderTag))
        return false;
    DecodeCentralFileHeader(bytes, header);
    return true;
}

bool ReadLocalHeader(LocalFileHeader* header) {
    uint8_t bytes[LocalFileHeaderSize];
    if (!ReadExactly(bytes, sizeof bytes)) return false;
    DecodeLocalFileHeader(bytes, header);
    return true;
}

// Reads a name of `length` bytes into name (PathSize bytes); false when the file ends first.
// A name that cannot fit is not read whole: its first bytes serve the messages.
bool ReadName(char* name, uint16_t length) {
    uint16_t take = length < PathSize ? length : PathSize - 1;
    if (!ReadExactly(name, take)) return false;
    name[take] = 0;
    return true;
}

// Yes, No or Cancel to the question whether to try the entry again.
int16_t AskRetry(const char* text, const char* cause = nullptr) {
    char message[PathSize + 300], shown[PathSize];
    wsprintf(message, text, ShownPath(sfx.destDir, shown), cause);
    return MessageBox(sfx.mainWindow, message, ErrorCaption,
                      MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void Tell(const char* text, const char* name) {
    char message[1024], shown[ShownNameMax + 4];  // all that wsprintf writes
    wsprintf(message, text, ShownName(name, shown));
    MessageBox(sfx.mainWindow, message, ErrorCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

// Names the entry and the name in it that the host cannot take.
void TellOverlongName(const char* name) {
    int length = 0;
    const char* overlong = OverlongName(name, static_cast<int>(strlen(name)), &length);
    if (!overlong) return;
    char part[PathSize], shownName[ShownNameMax + 4], shownPart[ShownNameMax + 4];
    memcpy(part, overlong, static_cast<size_t>(length));
    part[length] = 0;
    char message[1024];  // all that wsprintf writes
    wsprintf(message, NameTooLongText, ShownName(name, shownName), ShownName(part, shownPart),
             HostNameMax);
    MessageBox(sfx.mainWindow, message, ErrorCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void TellAboutFile(const char* text) {
    char shown[PathSize];
    Tell(text, ShownPath(sfx.destDir, shown));
}

// Zips made on other systems may mark a folder by its trailing "/" alone.
bool NamesFolder(const char* name, uint16_t length) {
    return length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
}

// Clears the attributes of a file standing at path and removes it, so that an existing file,
// read-only too, is replaced; true when something other than a folder stood there (a folder
// stays as it is). A look first spares both calls where nothing stands.
bool ClearPlace(const char* path) {
    DosStat status;
    if (dos_stat(path, &status) != 0 || (status.attributes & DosDirectory)) return false;
    dos_setfileattr(path, 0);
    RemoveFile(path);
    return true;
}

bool FileExists(const char* path) {
    DosStat status;
    return dos_stat(path, &status) == 0 && !(status.attributes & DosDirectory);
}

// How a step leaves the pass: on to the next step, the same entry again, the end of the
// run, or the end of the run by a cancel that is reported.
enum class Pass { Go, Retry, Stop, Cancel };

// Where the run stands, and what it knows of the entry of the current pass.
struct Cursor {
    int folderEnd;   // length of `destDir` when the run started
    int base;        // where entry names are placed in `destDir`, behind its "\"
    int64_t index;   // entries done
    int64_t dirPos;  // single volume: the next central header
    DirectoryWindow directory;

    CentralFileHeader central;  // single volume only
    LocalFileHeader local;
    char name[EntryNameSize];  // as the program spells it (entry_names.h)
    uint16_t nameLength;
    uint8_t extra[ExtraCapacity];  // the header's extra field (its first bytes where longer)
    uint16_t extraLength;
    int64_t localHeaderPos;  // multi-volume: where a retry of the entry starts
    uint16_t volumeOfEntry;  // multi-volume: the volume of its local header
    EntryInfo info;
    EntryPath composed;
    int64_t dataOffset;  // the entry's data, its encryption header included
    int64_t landing;     // multi-volume: where its data was read up to
    bool headerDue;      // multi-volume: the previous entry's end is known, and the next
    bool descriptorDue;  // header stands there, behind the data descriptor if one is due
    bool setDamaged;     // multi-volume: the run stopped where the set is damaged
    bool outOfMemory;    // the run stopped for memory the host would not give
    bool proceed;        // false once the entry is skipped without a question
    bool written;        // the file was written, or the folder entry made
    bool deciphered;     // its data was read through the cipher, with the password in use
    bool encrypted;
    AesField aes;    // strength 0 unless the entry is WinZip AES
    bool damaged;    // the data could not be read (or a partial file stands)
    bool refused;    // of those, a file whose write failed or stored less than it was given;
                     // also one the disk refused only as it was named or closed (not damaged)
    uint16_t cause;  // the DOS error that kept it from being made or written, 0 if none is known
};

// What stands in front of an encrypted entry's data, and behind it.
int64_t CipherHeaderSize(const Cursor& c) {
    return !(c.local.flags & FlagEncrypted) ? 0
           : c.aes.strength                 ? AesHeaderSize(c.aes.strength)
                                            : EncryptionHeaderSize;
}
int64_t CipherTrailerSize(const Cursor& c) { return c.aes.strength ? AesCodeSize : 0; }

bool IsLink(const EntryInfo& info) { return (info.unixMode & UnixTypeMask) == UnixLink; }

// A trailing "/" makes a folder; the folder attribute only of an entry without data, whose
// data would otherwise be lost (one that holds some is a file, as one whose Unix mode alone
// says folder is), and not of one whose Unix mode says it is a file or a link.
bool IsFolderEntry(const Cursor& c) {
    const bool empty = c.info.compressedSize == 0 && c.info.uncompressedSize == 0;
    const uint32_t type = c.info.unixMode & UnixTypeMask;
    const bool attributeCounts = empty && (type == 0 || type == UnixFolder);
    return ((c.info.attributes & DosDirectory) && attributeCounts) ||
           NamesFolder(c.name, c.nameLength);
}

// Below the destination no link is followed and names are exact (see unix.h): the folder is
// taken as the entries' paths name it, made first when it does not exist yet.
void ConfineToDestination() {
    char folder[PathSize];
    ShortenPath(sfx.destDir, folder);
    if (unix_confine(folder) != 0 && (sfx.entryCount > 0 || sfx.multiVolume) &&
        CreateFolderWithParents(folder))
        unix_confine(folder);
}

void StartRun(Cursor* c) {
    c->folderEnd = static_cast<int>(strlen(sfx.destDir));
    if ((c->folderEnd == 0 || sfx.destDir[c->folderEnd - 1] != '\\') &&
        c->folderEnd + 1 < PathSize) {
        sfx.destDir[c->folderEnd] = '\\';
        sfx.destDir[c->folderEnd + 1] = 0;
    }
    c->base = static_cast<int>(strlen(sfx.destDir));
    sfx.destLength = static_cast<int16_t>(c->base);
    c->dirPos = sfx.dirOffset;
    sfx.bytesDone = 0;
    sfx.notExtractedCount = 0;
    // What a damaged directory hides is not extracted, though no entry of it can be named.
    if (sfx.directoryDamaged) NoteNotExtracted("", DirectoryReason);
    sfx.extractionEnded = 0;
    if (sfx.multiVolume) sfx.entryCount = 1000000;
    if (sfx.runMode == RunExtract) ConfineToDestination();
    ForgetMadeFolders();  // the destination, made just now or by the wizard, is the user's
    if (!sfx.multiVolume && sfx.runMode != RunList) StartDecodingAhead();
}

// Bytes between an entry's end and the next header where the previous entry's end was known:
// none, or a data descriptor (with or without its signature, with 32- or 64-bit sizes).
bool DescriptorGap(int64_t passed, bool descriptorDue) {
    return passed == 0 ||
           (descriptorDue && (passed == 12 || passed == 16 || passed == 20 || passed == 24));
}

// The next header of a set is not where the previous entry ended: a part is cut short (or
// longer, or another's), and what the scan found further on may lie inside an entry's data
// (a zip stored in the archive). Nothing behind that place is taken for an entry.
Pass StopAtDamage(Cursor* c) {
    c->setDamaged = true;
    MessageBox(sfx.mainWindow, SetDamagedText, ErrorCaption, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    NoteNotExtracted("", SetDamagedReason);
    return Pass::Stop;
}

// The next entry's header and name: the central header (single volume), or the local header
// the forward scan finds (multi-volume; Stop when the set has no further entry).
Pass ReadNextHeaders(Cursor* c) {
    c->central = CentralFileHeader{};
    c->local = LocalFileHeader{};
    c->volumeOfEntry = sfx.volumeIndex;
    bool read;
    c->extraLength = 0;
    if (!sfx.multiVolume) {
        // A name that cannot fit is not read whole: its first bytes serve the messages.
        read = ReadCentralHeader(&c->directory, c->dirPos, &c->central);
        uint16_t take = c->central.nameLength < PathSize ? c->central.nameLength : PathSize - 1;
        read =
            read && ReadDirectory(&c->directory, c->dirPos + CentralFileHeaderSize, c->name, take);
        c->name[take] = 0;
        c->nameLength = c->central.nameLength;
        uint16_t extraLength =
            c->central.extraLength < ExtraCapacity ? c->central.extraLength : ExtraCapacity;
        int64_t extraAt = c->dirPos + CentralFileHeaderSize + c->central.nameLength;
        if (read && ReadDirectory(&c->directory, extraAt, c->extra, extraLength))
            c->extraLength = extraLength;
    } else {
        const int64_t passed = SeekNextLocalHeader();
        if (sfx.archivePos == 0) return Pass::Stop;
        if (c->headerDue && !DescriptorGap(passed, c->descriptorDue)) return StopAtDamage(c);
        c->headerDue = false;
        c->localHeaderPos = sfx.archivePos;
        c->volumeOfEntry = sfx.volumeIndex;
        read = dos_seek(sfx.archiveFile, sfx.archivePos, 0) == sfx.archivePos &&
               ReadLocalHeader(&c->local) && ReadName(c->name, c->local.nameLength);
        c->nameLength = c->local.nameLength;
        uint16_t extraLength =
            c->local.extraLength < ExtraCapacity ? c->local.extraLength : ExtraCapacity;
        int64_t extraAt = sfx.archivePos + LocalFileHeaderSize + c->local.nameLength;
        if (read && dos_seek(sfx.archiveFile, extraAt, 0) == extraAt &&
            ReadExactly(c->extra, extraLength))
            c->extraLength = extraLength;
    }
    if (!read) {
        // The directory ends before its declared count: stop, and say so.
        MessageBox(sfx.mainWindow, DirectoryDamagedText, ErrorCaption,
                   MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        NoteNotExtracted("", DirectoryReason);
        // The entries it could not reach, unread.
        const int64_t unread = sfx.multiVolume ? 0 : sfx.entryCount - c->index - 1;
        sfx.notExtractedCount += unread < INT32_MAX - sfx.notExtractedCount
                                     ? static_cast<LONG>(unread)
                                     : INT32_MAX - sfx.notExtractedCount;
        return Pass::Stop;
    }
    // Sizes (and the local header's offset) that do not fit their fields are in Zip64's. In a
    // set the flags' high byte holds the attributes, and the builder writes the name's host
    // into version-needed's high byte, there being no central header.
    if (!sfx.multiVolume) {
        TakeZip64Values(c->extra, c->extraLength, &c->central.uncompressedSize,
                        &c->central.compressedSize, &c->central.localHeaderOffset);
        c->nameLength = DecodeEntryName(c->name, c->nameLength, c->central.flags,
                                        c->central.versionMadeBy >> 8, c->extra, c->extraLength);
    } else {
        TakeZip64Values(c->extra, c->extraLength, &c->local.uncompressedSize,
                        &c->local.compressedSize, nullptr);
        c->nameLength = DecodeEntryName(c->name, c->nameLength, 0, c->local.versionNeeded >> 8,
                                        c->extra, c->extraLength);
    }
    return Pass::Go;
}

// The entry's path in `destDir`, and the status line with the progress before it.
void ComposePathAndShowStatus(Cursor* c) {
    c->composed = c->nameLength < PathSize ? ComposeEntryPath(c->base, c->name, c->nameLength)
                                           : EntryPath::TooLong;
    if (c->composed == EntryPath::TooLong) sfx.destDir[c->base] = 0;

    char status[PathSize + 20];
    wsprintf(status, CopyingText, sfx.destDir);
    LONG perMille = 0;
    if (!sfx.multiVolume) {
        perMille = sfx.totalSize != 0 ? PerMille(sfx.bytesDone, sfx.totalSize) : 0;
    } else if (sfx.archiveSize != 0) {
        perMille = PerMille(sfx.archivePos, sfx.archiveSize);
    } else {
        return;  // no measure of progress: no report
    }
    SendMessage(sfx.mainWindow, WM_EXTRACT_STATUS, static_cast<WPARAM>(perMille),
                reinterpret_cast<LPARAM>(status));
}

// What this host keeps beyond MS-DOS: the Unix mode of the central header (multi-volume: of
// the local header's ASi field, a set having no central header), and a UTC time from the
// extra fields of either header (multi-volume: the local one).
void TakeHostValues(Cursor* c) {
    c->info.unixMode = sfx.multiVolume
                           ? FindAsiMode(c->extra, c->extraLength)
                           : UnixModeOf(c->central.versionMadeBy, c->central.externalAttributes);
    c->info.utc = ExtraTime{};
    // The extra field read with the headers: the central one, or in a set the local one.
    const uint16_t date = sfx.multiVolume ? c->local.date : c->central.date;
    FindExtraTime(c->extra, c->extraLength, date, &c->info.utc);
    if (sfx.multiVolume) return;
    // The local name and extra field follow the local header just read: read on, without a
    // seek (each one that moves asks the host for the file's size), which leaves the archive
    // where the entry's data begins.
    uint8_t bytes[PathSize + ExtraCapacity];
    const uint16_t name = c->local.nameLength;
    const uint16_t n = c->local.extraLength < ExtraCapacity ? c->local.extraLength : ExtraCapacity;
    if (name + n == 0) return;
    const uint8_t* extra = bytes;
    int got = 0;
    if (name + n <= static_cast<int>(sizeof bytes)) {
        got = dos_read(sfx.archiveFile, bytes, static_cast<uint16_t>(name + n)) - name;
        extra = bytes + name;
    } else if (n) {
        const int64_t at = c->central.localHeaderOffset + LocalFileHeaderSize + name;
        if (dos_seek(sfx.archiveFile, at, 0) == at) got = dos_read(sfx.archiveFile, bytes, n);
    }
    if (got > 0) FindExtraTime(extra, static_cast<uint16_t>(got), date, &c->info.utc);
}

// The local header (single volume) and the values the entry is extracted by; multi-volume,
// `archivePos` moves on to the entry's data.
void TakeEntryValues(Cursor* c) {
    const CentralFileHeader& central = c->central;
    const LocalFileHeader& local = c->local;
    if (!sfx.multiVolume) {
        bool read =
            dos_seek(sfx.archiveFile, central.localHeaderOffset, 0) == central.localHeaderOffset &&
            ReadLocalHeader(&c->local);
        if (!read) c->local = LocalFileHeader{};
        c->dataOffset =
            central.localHeaderOffset + LocalFileHeaderSize + local.nameLength + local.extraLength;
        c->info = {central.method,
                   central.date,
                   central.time,
                   central.compressedSize,
                   central.uncompressedSize,
                   static_cast<uint16_t>(central.externalAttributes & 0xFFFF),
                   true,
                   central.crc32,
                   0,
                   {}};
    } else {
        sfx.archivePos += LocalFileHeaderSize + local.nameLength + local.extraLength;
        c->dataOffset = sfx.archivePos;
        c->info = {local.method,
                   local.date,
                   local.time,
                   local.compressedSize,
                   local.uncompressedSize,
                   static_cast<uint16_t>(local.flags >> 8),
                   !((local.flags & FlagDataDescriptor) && local.crc32 == 0),
                   local.crc32,
                   0,
                   {}};
    }
    TakeHostValues(c);
    // A WinZip AES entry names its data's method in its 0x9901 field; AE-2 keeps no CRC-32.
    c->aes = FindAesField(c->extra, c->extraLength);
    if (c->info.method == AesMethod && (c->local.flags & FlagEncrypted) && c->aes.strength) {
        c->info.method = c->aes.method;
        if (c->aes.version == 2) c->info.hasCrc = false;
    } else {
        c->aes.strength = 0;
    }
    c->proceed = true;
    c->written = c->encrypted = c->deciphered = c->damaged = c->refused = false;
    c->cause = 0;
    sfx.continuationSize = 0;
    sfx.tailSize = 0;
}

void MakeFolderEntry(Cursor* c) {
    if (sfx.runMode != RunExtract) {
        c->written = true;
        return;
    }
    char path[PathSize];
    ShortenPath(sfx.destDir, path);
    const uint16_t folderError = CreateParentFolders(path);
    // A file standing where the folder goes is replaced only as a file would be: after the
    // question, when the archive asks before replacing.
    if (sfx.confirmOverwrite && FileExists(path)) {
        int16_t answer = AskOverwrite();
        if (answer == 2) sfx.confirmOverwrite = 0;
        if (answer == OverwriteUnanswered)
            NoteNotExtracted(sfx.destDir + c->base, UnansweredReason);
        if (answer == 1 || answer == OverwriteUnanswered) {
            c->proceed = false;
            return;
        }
    }
    // Made at once where nothing stands. Else what stands gives way as a file would (a folder
    // stays); made now or already there, the entry is written, and what stays in its place (a
    // hidden file or link, which the delete leaves) fails it.
    c->cause = MakeFolder(path);
    if (c->cause && ClearPlace(path)) c->cause = MakeFolder(path);
    c->written = !c->cause || FolderExists(path);
    // Refused for want of its folders (their cause, if any), or for what stands in its place.
    c->cause = c->cause == DosErrPathNotFound ? folderError : DiskRefusal(path, c->cause);
}

// An encrypted entry's keys, from the remembered password or the one the user types; false
// when the user cancelled the password prompt. An encryption header the archive cannot give
// whole marks the entry damaged: no password could open it.
bool Unlock(Cursor* c) {
    c->encrypted = true;
    uint8_t header[EncryptionHeaderSize > 18 ? EncryptionHeaderSize : 18];
    const uint16_t size = static_cast<uint16_t>(CipherHeaderSize(*c));
    if (dos_seek(sfx.archiveFile, c->dataOffset, 0) != c->dataOffset ||
        !ReadExactly(header, size)) {
        c->damaged = true;
        return true;
    }
    if (c->aes.strength) return UnlockAesEntry(sfx.destDir + c->base, header, c->aes.strength);
    uint32_t check = PasswordCheckValue(c->local.flags, c->local.crc32, c->local.time);
    return UnlockEntry(sfx.destDir + c->base, header, check);
}

// When the archive asks for it: whether an existing file of the entry's name is replaced.
void AskOverwriteIfExists(Cursor* c) {
    if (!sfx.confirmOverwrite) return;
    char path[PathSize];
    ShortenPath(sfx.destDir, path);
    // A link or a pipe standing there is the user's as a file is, and is asked about (or
    // kept by -n) without being opened: a pipe would wait for a writer, and a link is never
    // followed. A file is looked for by opening it; one that cannot be opened is replaced.
    bool stands = unix_isspecial(path) == 1;
    if (!stands) {
        // The kernel takes names in the Windows code page, the archive's are DOS.
        char ansi[PathSize];
        OemToAnsi(path, ansi);
        HFILE existing = _lopen(ansi, OF_READ);
        stands = existing != HFILE_ERROR;
        if (stands) _lclose(existing);
    }
    if (stands) {
        int16_t answer = AskOverwrite();
        if (answer == 2) sfx.confirmOverwrite = 0;
        if (answer == OverwriteUnanswered)
            NoteNotExtracted(sfx.destDir + c->base, UnansweredReason);
        if (answer == 1 || answer == OverwriteUnanswered) c->proceed = false;
    }
}

// The archive's date and time, attributes and Unix mode on a written file, through its
// handle before it is closed (and renamed). Read-only comes from the MS-DOS bit or from a
// mode without the owner's write permission.
void StampFile(const EntryInfo& info, int16_t file) {
    if (info.utc.rank)
        unix_sethandletime(file, info.utc.utc);
    else
        dos_setftime(file, info.date, info.time);
    uint16_t attributes = info.attributes & ~DosDirectory;
    if (info.unixMode && !(info.unixMode & 0200)) attributes |= DosReadOnly;
    unix_sethandleattributes(file, attributes);
    if (info.unixMode)
        unix_sethandlemode(file, static_cast<uint16_t>(
                                     info.unixMode & ((attributes & DosReadOnly) ? ~0222u : ~0u)));
}

// A link entry's checked data is its target, read back from the unnamed file that holds it;
// the file goes either way, so what stands at the entry's name stays as it was unless the link
// is made in its place. One that would lead outside the destination, whose target is too long
// for a link, or that 8.3 mode cannot make, is reported; one the host refuses is asked about
// as a file is, with its cause.
void MakeLinkEntry(Cursor* c, int16_t file, const char* path) {
    // One longer than the host keeps in a link is refused for its length, whatever it names.
    const bool tooLong = sfx.longNames && c->info.uncompressedSize > HostPathMax;
    char target[PathSize];
    const bool inside = sfx.longNames && !tooLong && ReadLinkTarget(file, target, sizeof target) &&
                        LinkStaysInside(sfx.destDir + c->base, target);
    _lclose(file);  // discards it
    if (inside) {
        c->cause = static_cast<uint16_t>(unix_symlink(path, target));
        c->written = c->cause == 0;
        return;
    }
    TellAboutFile(tooLong ? LinkTooLongText : LinkRefusedText);
    NoteNotExtracted(sfx.destDir + c->base, tooLong ? LinkTooLongReason : LinkReason);
    c->written = c->proceed = false;
}

// The file, written without a name, checked against its CRC-32, given its date, time and
// attributes (a link's come once it is one, made from it), and only then given its name, replacing
// what stands there: a failed entry never leaves a partial file under an entry's name, and the file
// it replaces stays as it was until then. Whatever fails, the unnamed file goes. Stop when the user
// cancelled while it was written. A test writes nothing: a failure is the data's.
Pass WriteFile(Cursor* c) {
    // The local sizes are 0 when a data descriptor follows the data; a single volume's
    // central header always has them, so there they decide.
    const int64_t knownCompressed =
        sfx.multiVolume ? c->local.compressedSize : c->central.compressedSize;
    const int64_t knownUncompressed =
        sfx.multiVolume ? c->local.uncompressedSize : c->central.uncompressedSize;
    sfx.sizesKnown = knownCompressed != 0 || knownUncompressed == 0;
    char path[PathSize];
    ShortenPath(sfx.destDir, path);
    const int64_t header = CipherHeaderSize(*c);
    const int16_t cipher = !c->encrypted     ? CipherNone
                           : c->aes.strength ? CipherAes
                                             : CipherTraditional;
    const int64_t compressed = c->info.compressedSize - header - CipherTrailerSize(*c);
    c->deciphered = cipher != CipherNone;
    if (cipher == CipherNone && sfx.sizesKnown)
        sfx.decodedAhead = TakeDecodedEntry(c->index, c->dataOffset, c->info.method, compressed,
                                            c->info.uncompressedSize);
    int16_t result = ExtractEntry(path, sfx.archiveFile, c->dataOffset + header, c->info.method,
                                  compressed, c->info.uncompressedSize, cipher);
    c->cause = sfx.outputError;
    const bool verified = result == 1 && (!c->info.hasCrc || sfx.outputCrc == c->info.crc);
    // Made, then its data failed (or the user cancelled): damaged. A test makes no file.
    const bool made = sfx.outFile >= 0;
    if (made) {
        const int16_t file = sfx.outFile;
        sfx.outFile = -1;
        if (verified && !sfx.cancelRequested && IsLink(c->info)) {
            MakeLinkEntry(c, file, path);
            return Pass::Go;
        }
        if (verified && !sfx.cancelRequested) {
            StampFile(c->info, file);
            c->cause = static_cast<uint16_t>(dos_commitfile(file, path));
            c->written = c->cause == 0;
            c->refused = c->cause == DosErrDiskFull;  // a network disk may tell only at the close
            return Pass::Go;
        }
        _lclose(file);  // discards it
        c->damaged = true;
        c->refused = sfx.outputError != 0;
    }
    if (sfx.cancelRequested) return Pass::Stop;
    c->written = verified;
    if (verified) return Pass::Go;
    if (sfx.runMode != RunExtract) c->damaged = true;
    // A wrong password can pass the one-byte test and then give data that fails to inflate
    // or to match the CRC-32: a retry asks for it again (one from the command line stays, as
    // nobody would be asked).
    if (c->damaged && c->encrypted && !sfx.passwordGiven)
        ClearSecret(sfx.password, sizeof sfx.password);
    return Pass::Go;
}

// An entry left out without a question: a failed test, or one not extracted.
void LeaveOut(Cursor* c, const char* reason) {
    c->proceed = false;
    if (sfx.runMode == RunTest)
        ReportFailedEntry(c->name, reason);
    else
        NoteNotExtracted(sfx.destDir + c->base, reason);
}

// An entry in a method no decoder here takes, or under an encryption the program does not
// know, is refused before anything is written for it or a password asked.
void RefuseMethod(Cursor* c) {
    char reason[sizeof sfx.notExtracted[0].reason];
    // The encryption flag as the entry is read by: the local header's.
    const uint16_t flags = c->local.flags | (c->central.flags & FlagStrongEncryption);
    UnsupportedReason(c->info.method, flags, c->extra, c->extraLength, reason, sizeof reason);
    if (sfx.runMode == RunExtract) {
        char message[PathSize + sizeof reason + 60], shown[PathSize];
        wsprintf(message, "The file %s could not be extracted: %s.", ShownPath(sfx.destDir, shown),
                 reason);
        MessageBox(sfx.mainWindow, message, ErrorCaption,
                   MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    }
    LeaveOut(c, reason);
}

// What the entry's headers ask of it: skipped (a refused name), a folder made, or the file
// unlocked, asked about and written. Stop when the user cancelled a prompt or the writing.
Pass ExtractOne(Cursor* c) {
    if (sfx.runMode == RunList) {
        ReportListedEntry(c->name, static_cast<uint64_t>(c->info.uncompressedSize), c->info.date,
                          c->info.time, c->info.utc);
        c->proceed = false;
    } else if (c->composed == EntryPath::TooLong) {
        Tell(PathTooLongText, c->name);
        NoteNotExtracted(c->name, TooLongReason);
        c->proceed = false;
    } else if (c->composed == EntryPath::NameTooLong) {
        TellOverlongName(c->name);
        NoteNotExtracted(c->name, NameTooLongReason);
        c->proceed = false;
    } else if (c->composed == EntryPath::DotDot) {
        NoteNotExtracted(c->name, OutsideReason);
        c->proceed = false;
    } else if (c->composed == EntryPath::Destination && !IsFolderEntry(*c) &&
               sfx.runMode != RunTest) {
        // A file there would be aimed at the destination folder itself (a folder entry such
        // as "./" names the folder, which is there); a test writes nothing.
        NoteNotExtracted(c->name, NoFileNameReason);
        c->proceed = false;
    } else if (IsFolderEntry(*c)) {
        MakeFolderEntry(c);
    } else if (!MethodSupported(c->info.method, c->local.flags | c->central.flags)) {
        RefuseMethod(c);
    } else {
        // No password: the user cancelled the prompt (the run ends), or nobody could be asked.
        if ((c->local.flags & FlagEncrypted) && !Unlock(c)) {
            if (sfx.cancelRequested) return Pass::Stop;
            LeaveOut(c, NoPasswordReason);
            return Pass::Go;
        }
        if (!c->damaged) AskOverwriteIfExists(c);
        if (!c->proceed || c->damaged) return Pass::Go;
        sfx.memoryRefused = 0;
        return WriteFile(c);
    }
    return Pass::Go;
}

// Multi-volume: `archivePos` behind the entry's data, where the next forward scan starts.
void StepPastData(Cursor* c) {
    c->landing = sfx.archivePos;
    if (!sfx.multiVolume) return;
    // A negative size would lead the next scan back to this entry's own header, and the
    // run would extract it again and again.
    int64_t step = sfx.tailSize != 0 ? sfx.tailSize : c->local.compressedSize;
    if (step < 0) step = 0;
    // Data said to run past the end of the set's last volume is no data to step over: the
    // scan for the next header starts behind this one's instead.
    if (sfx.tailSize == 0 && !sfx.moreVolumes && sfx.archivePos + step > sfx.archiveSize) return;
    sfx.archivePos += step;
    if (sfx.archivePos >= CipherHeaderSize(*c)) sfx.archivePos -= CipherHeaderSize(*c);
}

// A written link's date and time, the attributes of a folder this run made; its mode and
// time wait for the end of the run, when its contents are written. A folder that was there
// before keeps its own. Files were stamped before their rename.
void SetDateTimeAndAttributes(const Cursor& c) {
    if (!c.written || sfx.runMode != RunExtract) return;
    char path[PathSize];
    ShortenPath(sfx.destDir, path);
    const EntryInfo& info = c.info;
    // The extra field's time in UTC, else the MS-DOS local time.
    const int64_t utc = info.utc.rank ? info.utc.utc : unix_fromdostime(info.date, info.time);
    if (IsLink(info)) {
        unix_settime(path, utc);  // a link keeps no attributes of its own
        return;
    }
    if (!IsFolderEntry(c) || !FolderMadeThisRun(path)) return;
    uint16_t attributes = info.attributes & ~DosDirectory;
    if (info.unixMode && !(info.unixMode & 0200)) attributes |= DosReadOnly;
    dos_setfileattr(path, attributes);
    NoteFolderStamp(path, info.unixMode, utc);
}

// A set whose next part could not be opened (none found, the prompt declined) has no volume
// open: an entry whose data ran into it failed for that, and was not damaged (nor refused by
// the disk, which would have been first). Data that ran past the last part is damaged.
bool RanIntoMissingPart(const Cursor& c) {
    return sfx.multiVolume && sfx.archiveFile < 0 && sfx.moreVolumes && !c.refused;
}

// Why the host refused the entry's file, where it said: a write that fell short found the
// disk full, a file or folder that could not be made for want of room found no room for
// another file; else what the user must move out of the way. Null where nothing is known.
const char* RefusalCause(const Cursor& c) {
    switch (c.cause) {
    case DosErrDiskFull:
        return c.refused ? "the disk is full" : "no room for more files on the disk";
    case DosErrWriteProtect: return "the disk is read-only";
    case DosErrAccessDenied: return "permission denied";
    case DosErrTooManyFiles: return "too many files are open";
    case DosErrFileTooLarge: return "it is larger than the file size limit allows";
    case DosErrInvalidName: return "its name is not allowed on this disk";
    case DosErrFileExists: return "the disk would not let it replace the file of its name";
    case DosErrTemporaryKept:
        return "its temporary file, a ~SFXnnnn.TMP beside it, could not be removed";
    default: break;
    }
    switch (WhatStandsInTheWay(sfx.destDir)) {
    case InTheWay::FileOnTheWay:
    case InTheWay::LinkOnTheWay: return "a file or link stands in the place of one of its folders";
    case InTheWay::FolderThere: return IsFolderEntry(c) ? nullptr : "a folder stands in its place";
    default: return nullptr;
    }
}

// Data that failed to decode or to match, read through the cipher: the password may be wrong.
bool PasswordInDoubt(const Cursor& c) { return c.deciphered && c.damaged && !c.refused; }

// Why a failed entry is not extracted, for the run's report: a file the disk refused was not
// written, whatever its data, and the question before it named the same cause.
const char* NotExtractedReason(const Cursor& c) {
    if (RanIntoMissingPart(c)) return PartMissingReason;
    if (PasswordInDoubt(c)) return CipherDamagedReason;
    if (c.damaged && !c.refused) return DamagedReason;
    const char* cause = RefusalCause(c);
    if (!cause) return NotWrittenReason;
    static char reason[sizeof sfx.notExtracted[0].reason];
    snprintf(reason, sizeof reason, NotWrittenBecause, cause);
    return reason;
}

// After a failed entry: Yes tries it again, No goes on, Cancel ends the run. A multi-volume
// retry needs the entry's volume still open.
Pass AskAfterFailure(const Cursor& c) {
    if (c.written || !c.proceed) return Pass::Go;
    // Another try would ask for the same memory.
    if (sfx.memoryRefused) {
        if (sfx.runMode == RunTest) {
            ReportFailedEntry(c.name, MemoryReason);
        } else {
            TellAboutFile(MemoryRefusedText);
            NoteNotExtracted(sfx.destDir + c.base, MemoryReason);
        }
        return Pass::Go;
    }
    if (sfx.runMode == RunTest) {
        ReportFailedEntry(c.name, RanIntoMissingPart(c) ? PartMissingReason
                                  : !PasswordInDoubt(c) ? DamagedTestReason
                                  : c.aes.strength      ? AesDamagedTestReason
                                                        : CipherDamagedTestReason);
        return Pass::Go;
    }
    // The part was declined or not found, and its entry's first volume is closed: another try
    // could not read it either, and its data is not damaged.
    if (RanIntoMissingPart(c)) {
        NoteNotExtracted(sfx.destDir + c.base, PartMissingReason);
        return Pass::Go;
    }
    const char* cause = c.damaged && !c.refused ? nullptr : RefusalCause(c);
    int16_t answer = cause                ? AskRetry(RefusedErrorText, cause)
                     : PasswordInDoubt(c) ? AskRetry(CipherErrorText)
                                          : AskRetry(c.damaged ? DataErrorText : CreateErrorText);
    if (answer == IDCANCEL) return Pass::Cancel;
    if (answer != IDYES) {
        NoteNotExtracted(sfx.destDir + c.base, NotExtractedReason(c));
        return Pass::Go;
    }
    if (!sfx.multiVolume) return Pass::Retry;
    if (sfx.volumeIndex == c.volumeOfEntry && sfx.archiveFile >= 0) {
        // The entry's volume is still open (a switch that failed has closed it).
        sfx.archivePos = c.localHeaderPos;
        return Pass::Retry;
    }
    TellAboutFile(RetryRefusedText);
    NoteNotExtracted(sfx.destDir + c.base, NotExtractedReason(c));
    return Pass::Go;
}

// On to the next entry (or the same one again). Stop when the set cannot be followed past
// this entry: its end, as after the last entry.
Pass Advance(Cursor* c, bool retry) {
    sfx.destDir[c->base] = 0;
    if (retry) return Pass::Go;
    if (!sfx.multiVolume)
        c->dirPos += CentralFileHeaderSize + c->central.nameLength + c->central.extraLength +
                     c->central.commentLength;
    c->index++;
    if (!sfx.multiVolume) return Pass::Go;
    const StepResult step = StepOverRest(c->local, c->dataOffset, c->landing, c->volumeOfEntry,
                                         CipherHeaderSize(*c), CipherTrailerSize(*c));
    if (step == StepResult::Lost) return Pass::Stop;
    if (step == StepResult::CutShort) NoteNotExtracted("", SetDamagedReason);
    c->headerDue = step == StepResult::AtEnd || step == StepResult::CutShort;
    c->descriptorDue = (c->local.flags & FlagDataDescriptor) != 0;
    return Pass::Go;
}

// Memory the host would not give outside a decoder (a decoder's own need is its entry's
// reason): the run cannot go on from the middle of a step, so it stops here. The file being
// written goes; what was written stays. The report names the entry it stopped at.
Pass MemoryRanOut(Cursor* c) {
    unix_releasememoryreserve();                 // for the report and the end of the run
    if (sfx.outFile >= 0) _lclose(sfx.outFile);  // discards it
    sfx.outFile = -1;
    char reason[sizeof sfx.notExtracted[0].reason];
    snprintf(reason, sizeof reason, "the memory ran out at entry %lld, and the run stopped there",
             static_cast<long long>(c->index + 1));
    NoteNotExtracted("", reason);
    c->outOfMemory = true;
    return Pass::Stop;
}

// The one end of every run: the cancellation report where the run ends by a cancel,
// `destDir` back to the folder alone, and the completion report unless cancelled.
void EndRun(const Cursor& c, Pass end) {
    StopDecodingAhead();
    StampFolders();
    unix_release();
    if (end == Pass::Cancel) {
        sfx.cancelRequested = 1;
        SendMessage(sfx.mainWindow, WM_EXTRACT_STATUS, 0, reinterpret_cast<LPARAM>(CanceledText));
        SendMessage(sfx.mainWindow, WM_EXTRACT_FINISHED, 0, 0);
    }
    sfx.destDir[c.folderEnd] = 0;
    sfx.destLength = 0;
    if (sfx.cancelRequested) return;
    // A set that ends while its last volume said another follows was cut short (where it
    // was damaged before, or memory ran out, that is what stopped it). What the parts not
    // opened hold cannot be named: the line stands for it, as the line of a damaged directory
    // does for what that hides.
    if (sfx.multiVolume && sfx.moreVolumes && !c.setDamaged && !c.outOfMemory)
        NoteNotExtracted("", PartsUnreadReason);
    sfx.extractionEnded = 1;
    SendMessage(sfx.mainWindow, WM_EXTRACT_FINISHED, 1, 0);
}

}  // namespace

void ExtractAll() {
    Cursor c{};
    Pass pass = Pass::Go;
    try {
        StartRun(&c);
        while (pass == Pass::Go && c.index < sfx.entryCount) {
            PumpMessages();
            pass = sfx.cancelRequested ? Pass::Cancel : ReadNextHeaders(&c);
            if (pass == Pass::Go) {
                ComposePathAndShowStatus(&c);
                TakeEntryValues(&c);
                pass = ExtractOne(&c);
            }
            if (pass == Pass::Go) {
                StepPastData(&c);
                SetDateTimeAndAttributes(c);
                pass = AskAfterFailure(c);
            }
            if (pass == Pass::Go || pass == Pass::Retry) pass = Advance(&c, pass == Pass::Retry);
        }
    } catch (const std::bad_alloc&) {
        pass = MemoryRanOut(&c);
    }
    EndRun(c, pass);
    unix_holdmemoryreserve();
}
