// What an entry made on a Unix host carries beyond MS-DOS: its mode (file type and permission
// bits) in the upper half of the external attributes, and for a symbolic link, whether its
// target stays inside the destination. Folder entries get their mode and time once their
// contents are written (a folder without write permission would refuse them).
#pragma once
#include <cstddef>

#include "platform/w16types.h"

constexpr uint8_t HostUnix = 3;  // version made by, high byte
constexpr uint32_t UnixTypeMask = 0170000, UnixLink = 0120000, UnixFolder = 0040000;

// The entry's Unix mode, 0 when it was not made on Unix or carries none.
uint32_t UnixModeOf(uint16_t versionMadeBy, uint32_t externalAttributes);

// True when target, the text of a link entry named name ("\" between names, relative to
// the destination; empty and "." names in it are no folders), is relative and, resolved from
// the link's folder, stays inside the destination. ".." is taken only at the start of the target:
// after a name it could climb out of a folder reached through another link.
bool LinkStaysInside(const char* name, const char* target);

// A link entry's target, read from the open file its data was written to, into target
// (size bytes, the NUL included); false when it cannot be read or holds no path (too long,
// or with a NUL in it).
bool ReadLinkTarget(int16_t file, char* target, size_t size);

// The folders this run made, as an entry or on the way to one (path: a DOS path in the form
// ShortenPath gives), remembered from ForgetMadeFolders on. Only they take a folder entry's
// mode, attributes and time: a folder that was there before (the destination among them)
// keeps its own, as the user set it.
void ForgetMadeFolders();
void RememberMadeFolder(const char* path);
bool FolderMadeThisRun(const char* path);
// A folder entry's mode (0: none) and modification time in UTC, set on the folder by
// StampFolders at the end of the run, the deepest folders first. path: a DOS path.
void NoteFolderStamp(const char* path, uint32_t mode, int64_t utc);
void StampFolders();
