// Walking a multi-volume set: the scan for the next local header, the read that runs on into
// the next volume, and finding and opening that volume.
#include "volumes/volume.h"

#include <cstring>

#include "archive/paths.h"
#include "archive/questions.h"
#include "archive/state.h"
#include "archive/trailer.h"
#include "archive/zip_records.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/host_args.h"

namespace {

// VolumeNumberOffset (16-bit part number) and MoreVolumesOffset come from archive/trailer.h.
constexpr int LocationSize = 300;   // the location text of the part dialog
constexpr int VolumeNameSize = 14;  // a volume's name as the builder gives it, 8.3 at most
constexpr uint16_t VolumeSearchAttributes = DosReadOnly | DosHidden | DosSystem | DosArchive;

bool IsLocalHeaderSignature(const uint8_t* p) {
    return p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x03 && p[3] == 0x04;
}

// Moves `archivePos` forward to the next local header signature of the open volume; false
// when the volume holds none from there on (its last 4 bytes or fewer are not looked at).
bool ScanVolume() {
    uint8_t window[ScanWindowSize];
    while (true) {
        int16_t n = -1;
        if (dos_seek(sfx.archiveFile, sfx.archivePos, 0) == sfx.archivePos)
            n = dos_read(sfx.archiveFile, window, ScanWindowSize);
        if (n <= 4) return false;
        for (int i = 0; i <= n - 5; i++) {
            if (IsLocalHeaderSignature(window + i)) {
                sfx.archivePos += i;
                return true;
            }
        }
        // The last 4 bytes are read again at the start of the next window, so a signature
        // cut by the window's end is found there.
        sfx.archivePos += n - 4;
    }
}

void CloseArchive() {
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
}

// Takes the freshly opened file as the next volume. A file without the trailer magic is no
// volume of ours: reading its continuation size at offset 8 would take arbitrary bytes as
// archive data, so the switch fails.
void AdoptVolume(int16_t file) {
    uint8_t more = 0;
    if (dos_seek(file, MoreVolumesOffset, 0) != MoreVolumesOffset || dos_read(file, &more, 1) != 1)
        more = 0;
    int64_t size = dos_seek(file, 0, 2);
    int64_t magic = FindTrailer(file);
    uint8_t bytes[4];
    if (magic <= 0 || dos_seek(file, magic + 8, 0) != magic + 8 || dos_read(file, bytes, 4) != 4) {
        dos_close(file);
        sfx.archivePos = 0;
        return;
    }
    sfx.archiveFile = file;
    sfx.moreVolumes = more;
    sfx.archiveSize = size;
    sfx.continuationSize = static_cast<int64_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                static_cast<uint32_t>(bytes[3]) << 24);
    // Negative as a long, it cannot be the cut entry's size: it counts as none given (and
    // the sums the readers make with it stay within range).
    if (sfx.continuationSize < 0) sfx.continuationSize = 0;
    sfx.archivePos = magic + 12;
    sfx.volumeIndex++;
}

// Makes folder (a location cut to its folder) the current directory, its drive included.
void EnterFolder(const char* folder) {
    if (folder[0] && folder[1] == ':') {
        // "A:" alone is the root of that drive.
        char root[4] = {folder[0], ':', '\\', 0};
        const char* target = folder[2] ? folder : root;
        int previous = dos_getdrive();
        dos_setdrive(DriveOfPath(folder) + 1);
        if (dos_getdrive() != DriveOfPath(folder) + 1 || dos_chdir(target) != 0)
            dos_setdrive(previous);
        return;
    }
    dos_chdir(folder[0] ? folder : "\\");
}

// The location as a DOS path: a host path ("/home/me/parts/SETUP2.EXE") becomes the path of
// the drive that holds it, as a typed destination does, and "/" between names "\".
void LocationPath(const char* location, char* path) {
    if (location[0] != '/' ||
        !HostPathToDos(NameToHost(location, CodePage::Ansi).c_str(), path, PathSize))
        CopyString(path, location, PathSize);
    UseBackslashes(path);
}

// Searches the folder that holds the file named by location, or the folder location names,
// for the wanted volume and opens it; the current directory is the same afterwards. In a
// folder the part is looked for by the set's own name, as beside the running file. found gets
// the name of the file that was found, or stays empty.
int16_t OpenFromLocation(const char* location, uint16_t wanted, char* found) {
    found[0] = 0;
    char path[PathSize], baseName[PathSize];
    LocationPath(location, path);
    size_t length = strlen(path);
    bool isFolder = (length > 0 && path[length - 1] == '\\') || FolderExists(path);
    CopyString(baseName, FileNamePart(isFolder ? sfx.exePath : path), PathSize);
    char savedDir[PathSize];
    int savedDrive = dos_getdrive();
    bool haveSaved = dos_getdcwd(0, savedDir, PathSize) != nullptr;
    // A bare file name is looked for in the current directory.
    bool enter = isFolder || strchr(path, '\\');
    if (!isFolder) CutToFolder(path);
    if (enter) EnterFolder(path);
    int16_t file = -1;
    if (FindVolumeFile(baseName, wanted, found)) file = dos_open(found);
    dos_setdrive(savedDrive);
    if (haveSaved) dos_chdir(savedDir);
    return file;
}

// The size of an entry's data in the set; -1 when its header does not give it (compressed
// size 0 for data that is not empty: an entry cut by a volume's end, its size coming with
// the next volume). Stored data is as long as the file it holds.
int64_t DataSize(const LocalFileHeader& local) {
    if (local.compressedSize != 0 || local.uncompressedSize == 0) return local.compressedSize;
    if (local.method != 0) return -1;
    const int64_t header = (local.flags & FlagEncrypted) ? EncryptionHeaderSize : 0;
    return local.uncompressedSize + header;
}

// Whether entries follow from `from` in the open volume, one behind the other up to its end,
// as the entries of the set do behind an entry that ends inside its volume. Signatures inside
// an entry's data (a zip within it) start no such chain: theirs ends at the inner directory.
// `archivePos` and the file position are left to the caller.
bool EntriesFollow(int64_t from) {
    if (from >= sfx.archiveSize) return false;
    sfx.archivePos = from;
    if (!ScanVolume()) return false;
    int64_t at = sfx.archivePos;
    while (at < sfx.archiveSize) {
        uint8_t bytes[LocalFileHeaderSize];
        if (dos_seek(sfx.archiveFile, at, 0) != at ||
            dos_read(sfx.archiveFile, bytes, LocalFileHeaderSize) != LocalFileHeaderSize ||
            !IsLocalHeaderSignature(bytes))
            return false;
        LocalFileHeader local;
        DecodeLocalFileHeader(bytes, &local);
        int64_t size = DataSize(local);
        if (size < 0) return true;  // the volume's last entry, cut by its end
        at += LocalFileHeaderSize + local.nameLength + local.extraLength + size;
    }
    return true;
}

// Whether a candidate's volume fields (got bytes of them) name the volume wanted of this set:
// when the first volume carries the set's identifier, a volume of another set (another
// identifier, or none) that shares the name's pattern is no part of it.
bool IsWantedVolume(const uint8_t* fields, int got, uint16_t wanted) {
    if (got < 2 || (fields[0] | fields[1] << 8) != wanted) return false;
    if (!sfx.setIdentified) return true;
    return got == VolumeFieldsSize && fields[SetTagOffset - VolumeNumberOffset] == SetTag &&
           Get32(fields + (SetIdOffset - VolumeNumberOffset)) == sfx.setId;
}

// Whether the file name names in the current directory is the volume wanted of this set.
// Only a regular file opens: a FIFO or device of that name is passed over.
bool IsWantedVolumeFile(const char* name, uint16_t wanted) {
    int16_t candidate = dos_open(name);
    if (candidate < 0) return false;
    uint8_t fields[VolumeFieldsSize];
    int got = -1;
    if (dos_seek(candidate, VolumeNumberOffset, 0) == VolumeNumberOffset)
        got = dos_read(candidate, fields, VolumeFieldsSize);
    dos_close(candidate);
    return IsWantedVolume(fields, got, wanted);
}

}  // namespace

int64_t SeekNextLocalHeader() {
    const int64_t start = sfx.archivePos;
    if (sfx.archiveFile >= 0 && sfx.archivePos < sfx.archiveSize && ScanVolume())
        return sfx.archivePos - start;
    // What was left of this volume is passed over too.
    const int64_t left =
        sfx.archiveFile >= 0 && start < sfx.archiveSize ? sfx.archiveSize - start : 0;
    CloseArchive();
    OpenNextVolume();
    if (sfx.archivePos == 0) return left;
    const int64_t from = sfx.archivePos;
    // Never more than one volume further per call.
    if (!ScanVolume()) {
        sfx.archivePos = 0;
        return left;
    }
    return left + sfx.archivePos - from;
}

int16_t ReadWithVolumeSwitch(void* buffer, uint16_t count) {
    if (sfx.cancelRequested) return -1;
    // No volume open: a switch has failed (the user declined it), and asking again at every
    // further read of the same entry would bring the prompt back at once.
    if (sfx.archiveFile < 0) return -1;
    if (count > 0x7FFF) count = 0x7FFF;
    int16_t n = dos_read(sfx.archiveFile, buffer, count);
    if (n > 0) return n;
    if (!sfx.multiVolume) return -1;
    CloseArchive();
    OpenNextVolume();
    if (sfx.archivePos == 0) return -1;
    n = dos_read(sfx.archiveFile, buffer, count);
    return n > 0 ? n : -1;
}

void OpenNextVolume() {
    if (!sfx.moreVolumes) {
        sfx.archivePos = 0;
        return;
    }
    uint16_t drive = DriveOfPath(sfx.exePath);
    uint16_t wanted = static_cast<uint16_t>(sfx.volumeIndex + 1);
    char found[PathSize];
    int16_t file = -1;
    // First in the current directory, without asking.
    if (FindVolumeFile(FileNamePart(sfx.exePath), wanted, found)) {
        file = dos_open(found);
        if (file < 0) {
            sfx.archivePos = 0;
            return;
        }
        AdoptVolume(file);
        return;
    }
    // Then beside the running file: during the extraction the current directory is the
    // destination, and a set started from another folder has its volumes there.
    file = OpenFromLocation(sfx.exePath, wanted, found);
    if (file >= 0) {
        AdoptVolume(file);
        return;
    }
    char location[LocationSize] = "";
    while (file < 0) {
        if (drive < 2) {
            if (!PromptForDisk(wanted, drive)) {
                sfx.archivePos = 0;
                return;
            }
            CopyString(location, sfx.exePath, LocationSize);
        } else {
            if (!location[0]) CopyString(location, sfx.exePath, LocationSize);
            if (!PromptForPartLocation(location, wanted)) {
                sfx.archivePos = 0;
                return;
            }
            if (!location[0]) CopyString(location, sfx.exePath, LocationSize);
        }
        file = OpenFromLocation(location, wanted, found);
        if (file < 0 && found[0]) CopyString(location, found, LocationSize);
    }
    AdoptVolume(file);
}

bool FindVolumeFile(const char* baseName, uint16_t wanted, char* result) {
    char pattern[16];
    if (!VolumePattern(baseName, pattern)) return false;
    // First by name, which a folder that may be entered but not listed (mode 711) still
    // opens: the file the base name names (a location may name the part itself), then the
    // builder's name for the part as the running file spells it, in capitals, in small letters.
    if (IsWantedVolumeFile(baseName, wanted)) {
        CopyString(result, baseName, PathSize);
        return true;
    }
    char names[3][VolumeNameSize];
    if (VolumeFileName(baseName, wanted, names[0])) {
        // ASCII letters only: the bytes of other characters stay as the name has them.
        const size_t length = strlen(names[0]);
        for (size_t i = 0; i <= length; i++) {
            const char c = names[0][i];
            names[1][i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            names[2][i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        for (int i = 0; i < 3; i++) {
            bool tried = false;
            for (int j = 0; j < i; j++) tried = tried || strcmp(names[i], names[j]) == 0;
            if (!tried && IsWantedVolumeFile(names[i], wanted)) {
                CopyString(result, names[i], PathSize);
                return true;
            }
        }
    }
    // Then among the files the pattern matches: other builders' names, other cases.
    DosFind find;
    // The layer matches the pattern against the host's own (long) names, ignoring case.
    for (int more = dos_findfirst(pattern, VolumeSearchAttributes, &find); more == 0;
         more = dos_findnext(&find)) {
        const char* name = find.longName[0] ? find.longName : find.name;
        if (IsWantedVolumeFile(name, wanted)) {
            CopyString(result, name, PathSize);
            dos_findclose(&find);
            return true;
        }
    }
    dos_findclose(&find);
    return false;
}

StepResult StepOverRest(const LocalFileHeader& local, int64_t dataStart, int64_t landing,
                        uint16_t volumeOfEntry, int64_t header, int64_t trailer) {
    // No volume open: a read ran past the end of the set's last volume (the set is cut short
    // inside the entry), or the next volume could not be opened, which was asked for already:
    // the set ends there.
    if (sfx.archiveFile < 0) return sfx.moreVolumes ? StepResult::Lost : StepResult::CutShort;
    const int64_t next = sfx.archivePos;  // where the scan for the next entry starts otherwise
    const int64_t size = DataSize(local);
    int64_t at, left;  // where the entry's bytes go on, and how many of them are still to come
    if (sfx.tailSize != 0) {
        // Read on into a later volume, which gave the size: what was left then, the data's
        // authentication code behind it. (A code cut by a volume's end leaves it negative.)
        at = landing;
        left = sfx.tailSize + trailer;
    } else if (sfx.volumeIndex != volumeOfEntry) {
        return StepResult::Unknown;  // read on into a volume that gave no size: left to the scan
    } else if (size >= 0) {
        at = dataStart;
        left = size;
    } else if (!sfx.moreVolumes || EntriesFollow(dataStart + header)) {
        // No size, yet the entry ends inside its volume: the scan finds the entries behind it.
        sfx.archivePos = next;
        return StepResult::Unknown;
    } else {
        // The size comes with the next volume (the data alone, as the input counts it): the
        // entry runs to the end of this one.
        const int64_t here = sfx.archiveSize - dataStart;
        CloseArchive();
        OpenNextVolume();
        if (sfx.archivePos == 0) return StepResult::Lost;
        if (sfx.continuationSize == 0) return StepResult::Unknown;
        at = sfx.archivePos;
        left = header + sfx.continuationSize + trailer - here;
    }
    while (true) {
        if (left < 0) left = 0;
        if (at + left <= sfx.archiveSize) {
            sfx.archivePos = at + left;
            return StepResult::AtEnd;
        }
        if (!sfx.moreVolumes) break;
        if (at < sfx.archiveSize) left -= sfx.archiveSize - at;
        CloseArchive();
        OpenNextVolume();
        if (sfx.archivePos == 0) return StepResult::Lost;
        at = sfx.archivePos;
    }
    // The set ends inside the entry's data. An entry that holds nothing has no data to run
    // that far: its size lies, and the next header may stand right behind its own.
    const bool lies =
        sfx.tailSize == 0 && sfx.volumeIndex == volumeOfEntry && local.uncompressedSize == 0;
    sfx.archivePos = lies ? dataStart : sfx.archiveSize;
    return StepResult::CutShort;
}
