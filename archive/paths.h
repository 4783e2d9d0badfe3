// Destination paths below `destDir`, 8.3 shortening, folder creation, and the file services
// that choose between the classic and the long-file-name DOS calls by `longNames`.
#pragma once
#include "platform/kernel/dos.h"

// Places the entry's name (nameLength bytes) at position base of `destDir`, turns "/" into
// "\" and drops a folder entry's trailing "\". A name with a ".." component (DotDot), one of
// whose folder or file names is longer than the host takes (NameTooLong), or one that would
// make a longer path than the host takes (TooLong) leaves `destDir` cut back to base. A name
// that leaves nothing below the destination ("", "/", ".", "./.") is Destination: the path,
// composed, names the destination folder itself.
enum class EntryPath { Ok, DotDot, TooLong, NameTooLong, Destination };
EntryPath ComposeEntryPath(int base, const char* name, int nameLength);
// The first name in path (length bytes, "/" or "\" between names) longer than the host's
// HostNameMax, its length in *n; nullptr when every name fits.
const char* OverlongName(const char* path, int length, int* n);

void ShortenPath(const char* source, char* target);  // target: at least PathSize bytes
// Each "/" of a DOS path turned into "\": MS-DOS takes either between names, and the folders
// made on the way are found by "\" alone.
void UseBackslashes(char* path);
// A DOS path that starts from the current folder (of its drive, or of the current one).
bool IsRelative(const char* path);
// path (PathSize bytes) made the full DOS path it names from the current folder, its last
// folders need not exist; false, path unchanged, when it resolves to none (the current folder
// has no path any more, or no drive holds it).
bool MakeFullPath(char* path);
// The folders of path's last name, made where they are missing; 0, or the DOS error that
// refused the one that could not be made (none where something else stands in its place).
uint16_t CreateParentFolders(char* path);
// The DOS error that refused a folder at path as the disk's cause: none (0) where something
// stands there, the folder or what takes its place, which refused it rather than the disk.
uint16_t DiskRefusal(const char* path, uint16_t error);
// What stands in the way of a file or folder at path, as the user must clear it: nothing,
// something that is no folder in the place of one of its folders, or at path itself a
// folder or something else. A link that leads nowhere, which the DOS services find nothing
// at where they follow links (outside the confining folder), is told apart.
enum class InTheWay { Nothing, FileOnTheWay, FileThere, FolderThere, LinkOnTheWay, LinkThere };
InTheWay WhatStandsInTheWay(const char* path);
void CreateFolderChain(const char* path);
// 1 when the folder itself was made; else *cause (when given) gets the disk's refusal as
// CreateParentFolders and DiskRefusal tell it, 0 where none is known.
int CreateFolderWithParents(const char* path, uint16_t* cause = nullptr);
// 0, or the DOS error (DosErrGeneralFailure where the classic call gives none). A folder made
// is remembered as one of the run's (RememberMadeFolder).
uint16_t MakeFolder(const char* path);
bool FolderExists(const char* path);                        // a folder stands at the short path
int RemoveFile(const char* path);                           // 0 or -1
int ShortPathOf(const char* path, char* output, int size);  // length, or 0 on failure
int DosLfnCall(uint16_t function, DosRegs* regs, DosSegRegs* segs);  // carry: 0 success
