// Multi-volume sets: the forward scan, the read that runs on into the next volume, and the
// discovery of the next volume file.
#pragma once
#include "archive/zip_records.h"
#include "platform/w16types.h"

constexpr int ScanWindowSize = 1000;  // forward scan window; windows overlap by 4 bytes

// The number of bytes it passed over before the header it found (what was left of a volume
// it moved on from included), or before the end of the set.
int64_t SeekNextLocalHeader();
int16_t ReadWithVolumeSwitch(void* buffer, uint16_t count);  // count read (> 0) or -1
void OpenNextVolume();
// After an entry whose data may run on past the end of the open volume and was not read to
// its end (skipped, or failed before it got there): steps over the rest of its data in the
// volumes that follow, rather than searching them for the next header, where the data itself
// (a stored zip's own headers) could be taken for an entry. dataStart: the entry's data in
// the volume of its header (encryption header included); landing: where the data was read up
// to when a read switched volumes (`tailSize` then tells what was left); header and trailer:
// the bytes of the cipher around the data, which a continuation volume's size leaves out.
enum class StepResult {
    AtEnd,     // `archivePos` is where the entry's bytes end: the next header stands there
    Unknown,   // the entry's end is not known: the forward scan looks for the next header
    CutShort,  // the set ends inside the entry's data
    Lost,      // the next volume could not be opened: the set ends there
};
StepResult StepOverRest(const LocalFileHeader& local, int64_t dataStart, int64_t landing,
                        uint16_t volumeOfEntry, int64_t header, int64_t trailer);
// Looks in the current directory for the volume numbered wanted: the file baseName names, the
// names the builder gives the volume (VolumeFileName, in three cases), then the files that
// match the pattern of baseName; result (PathSize bytes) gets the bare name of the first found.
// Only regular files are candidates, and only those of this set when the first volume
// carries the set's identifier (`setIdentified`).
bool FindVolumeFile(const char* baseName, uint16_t wanted, char* result);
const char* FileNamePart(const char* path);
void CutToFolder(char* path);

// The search pattern of the volumes whose first volume is named baseName (no folder): false
// when the name is too short to give one. pattern: at least 10 bytes.
bool VolumePattern(const char* baseName, char* pattern);
// The name the builder gives the volume numbered number (2 and up) of the set whose first
// volume is named baseName (no folder): SETUP.EXE gives SETUP2.EXE; false when the name is too
// short for the set's pattern. name: at least 14 bytes.
bool VolumeFileName(const char* baseName, uint16_t number, char* name);
// The drive of a path: 0 for A, 1 for B...; 2 (C) for a path without a drive letter.
uint16_t DriveOfPath(const char* path);
