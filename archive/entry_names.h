// An entry's name as the program spells it (UTF-8), decoded by what wrote it:
//   - flag bit 11 set: the name is UTF-8;
//   - else an Info-ZIP Unicode Path extra field (0x7075) whose CRC-32 matches the stored
//     name: the UTF-8 name it carries, unless that is empty or holds a NUL;
//   - else a host whose names are the system's bytes (Unix, BeOS, OS X, AtheOS): the bytes as
//     they are, when they are valid UTF-8;
//   - else (MS-DOS, FAT, NTFS, VFAT and the rest) code page 437.
// UTF-8 that is not well-formed is never taken as it is: such a name is read as code page
// 437 instead, so every decoded name is valid UTF-8 with the stored name's ASCII bytes
// ("/", "\", ".") where they were.
#pragma once
#include "archive/state.h"

// A decoded name: as long as a path may be (a longer one cannot be extracted anyway).
constexpr int EntryNameSize = PathSize;
constexpr uint16_t FlagUtf8Name = 0x0800;

// name holds the first min(rawLength, PathSize - 1) bytes of the stored name; it is replaced
// by the decoded name, NUL-terminated and cut between characters to EntryNameSize - 1 bytes.
// host: the high byte of version-made-by. Returns the decoded name's whole length, which may
// be more than what name holds (a stored name of PathSize bytes or more keeps its stored
// length): either way a length of PathSize or more counts as too long.
uint16_t DecodeEntryName(char* name, uint16_t rawLength, uint16_t flags, uint8_t host,
                         const uint8_t* extra, uint16_t extraLength);
