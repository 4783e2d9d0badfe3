// The trailer behind the stub's image: the 8-byte magic, three option bytes and four strings
// in the first volume; the magic and `continuationSize` in later volumes.
//
//   0x1E0  volume number (16)      written by the builder into the stub's header area
//   0x1E2  another volume follows (8)
//   0x1E3  SetTag when the set identifier follows (8)
//   0x1E4  set identifier (32): the same in every volume of one set
//   M      magic 99 1A B2 7C EE F6 D9 42
//   M+8    confirmOverwrite, quietMode, multiVolume (one byte each)
//   M+11   defaultDest, openAfter, welcomeTitle, welcomeText (NUL-terminated, within 1700
//          bytes), then the zip archive
#pragma once
#include "platform/w16types.h"

constexpr LONG VolumeNumberOffset = 0x1E0;
constexpr LONG MoreVolumesOffset = 0x1E2;
constexpr LONG SetTagOffset = 0x1E3;
constexpr LONG SetIdOffset = 0x1E4;
constexpr uint8_t SetTag = 0xB3;
constexpr int VolumeFieldsSize = 8;  // 0x1E0 to 0x1E7
constexpr int TrailerMagicSize = 8;
constexpr int TrailerSearchWindow = 5000;
constexpr int TrailerStringsWindow = 1700;

enum class TrailerResult {
    Read,        // options and strings read (and the directory, for a single volume)
    NotOpened,   // the stub's own file could not be opened: no options, empty strings
    Missing,     // the file holds no trailer: no options, empty strings, no entries
    Unreadable,  // a read of the trailer failed, or the file ends inside the option bytes: no
                 // options, empty strings, no entries
    Damaged,     // options and strings read, but the zip directory is missing or cut short:
                 // only the central headers that could be read count
    LaterPart,   // the file is a later volume of a set (its number 2 or more): it holds no
                 // options, and a run must start from the first volume
};

// Offset of the magic in the open file, or 0 when there is none. Moves the file position.
int64_t FindTrailer(int16_t file);

// Opens `exePath` into `archiveFile` and reads `moreVolumes`, the options, the strings and
// `archivePos`; then the zip directory (single volume) or `archiveSize` (multi-volume).
// The strings are converted to UTF-8: `defaultDest` from code page 437, the others from 1252.
// Over-long strings: the two texts are cut to their fields (79 and 999 bytes); a path that
// does not fit (`defaultDest`, `openAfter`) is refused and stays empty, since a cut path
// names another folder or file.
TrailerResult ReadTrailer();
