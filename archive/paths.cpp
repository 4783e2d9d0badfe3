// Folder creation and the file services that go through the long-file-name calls when
// `longNames` is set.
#include "archive/paths.h"

#include <cstring>

#include "archive/state.h"
#include "archive/unix_entry.h"
#include "platform/kernel/unix.h"

namespace {

// True when the folder that holds the path's last component exists (in the form MakeFolder
// would give it): then so does every folder on the way, and nothing needs to be made.
bool ParentFolderExists(const char* path) {
    const char* last = strrchr(path, '\\');
    if (!last || last - path < 3) return false;
    char parent[PathSize];
    size_t length = static_cast<size_t>(last - path);
    if (length >= sizeof parent) return false;
    memcpy(parent, path, length);
    parent[length] = 0;
    char shortParent[PathSize];
    ShortenPath(parent, shortParent);
    return FolderExists(shortParent);
}

}  // namespace

void UseBackslashes(char* path) {
    for (char* p = path; *p; p++)
        if (*p == '/') *p = '\\';
}

bool IsRelative(const char* path) {
    if (path[0] && path[1] == ':') path += 2;
    return path[0] != '\\';
}

bool MakeFullPath(char* path) {
    // The call takes a path whose last name is missing, not one whose folders are: the longest
    // head of the path it takes is made full, and the names behind that head put back.
    char head[PathSize], full[PathSize];
    if (!CopyString(head, path, PathSize)) return false;
    size_t cut = strlen(head);
    while (true) {
        DosRegs regs{};
        DosSegRegs segs{head, full};
        regs.cx = 0;  // CL = 0: the full form, CH = 0
        if (DosLfnCall(0x7160, &regs, &segs) == 0) break;
        char* separator = strrchr(head, '\\');
        if (!separator || separator == head || separator[-1] == ':') return false;
        *separator = 0;
        cut = static_cast<size_t>(separator - head);
    }
    full[PathSize - 1] = 0;
    const char* rest = path + cut;  // empty, or "\\name..."
    size_t length = strlen(full);
    if (length > 0 && full[length - 1] == '\\' && rest[0] == '\\') rest++;  // a root's
    if (length + strlen(rest) >= PathSize) return false;
    strcat(full, rest);
    return CopyString(path, full, PathSize);
}

bool FolderExists(const char* path) {
    DosStat status;
    return dos_stat(path, &status) == 0 && (status.attributes & DosDirectory);
}

uint16_t CreateParentFolders(char* path) {
    if (strlen(path) < 4) return 0;
    // Files mostly go into a folder made for an earlier entry: one look at it spares a failed
    // make for every folder on the way.
    if (ParentFolderExists(path)) return 0;
    // Behind a drive and root such as "C:\"; the last component is the file itself.
    uint16_t cause = 0;
    size_t causeAt = 0;
    for (char* p = path + 3; *p; p++) {
        if (*p != '\\') continue;
        *p = 0;
        uint16_t error = MakeFolder(path);
        if (error && error != DosErrPathNotFound) {
            cause = error;
            causeAt = static_cast<size_t>(p - path);
        }
        *p = '\\';
    }
    // Each folder that stands refuses to be made, each one below a missing one finds no path:
    // the last other refusal is the cause, unless something stands in that folder's place.
    if (!cause) return 0;
    path[causeAt] = 0;
    cause = DiskRefusal(path, cause);
    path[causeAt] = '\\';
    return cause;
}

uint16_t DiskRefusal(const char* path, uint16_t error) {
    DosStat standing;
    return error && dos_stat(path, &standing) == 0 ? 0 : error;
}

InTheWay WhatStandsInTheWay(const char* path) {
    char place[PathSize];
    CopyString(place, path, PathSize);
    DosStat standing;
    for (char* p = place + 3; *p; p++) {
        if (*p != '\\') continue;
        *p = 0;
        const bool file = dos_stat(place, &standing) == 0 && !(standing.attributes & DosDirectory);
        const bool nowhere = !file && unix_leadsnowhere(place);
        *p = '\\';
        if (file) return InTheWay::FileOnTheWay;
        if (nowhere) return InTheWay::LinkOnTheWay;
    }
    if (dos_stat(place, &standing) != 0)
        return unix_leadsnowhere(place) ? InTheWay::LinkThere : InTheWay::Nothing;
    return standing.attributes & DosDirectory ? InTheWay::FolderThere : InTheWay::FileThere;
}

void CreateFolderChain(const char* path) { CreateFolderWithParents(path); }

// Made from the top down, without recursion: a path of 4 KiB may hold 2,000 folders.
int CreateFolderWithParents(const char* path, uint16_t* cause) {
    uint16_t unused;
    if (!cause) cause = &unused;
    *cause = 0;
    size_t length = strlen(path);
    if (length < 4 || length > PathSize - 1) return 0;
    // "C:\new\" names the folder "C:\new": made as its own parent, it would be made twice
    // and reported as failed.
    char folder[PathSize];
    CopyString(folder, path, PathSize);
    if (folder[length - 1] == '\\') folder[--length] = 0;
    uint16_t parents = CreateParentFolders(folder);
    uint16_t error = MakeFolder(folder);
    if (error == 0) return 1;
    *cause = parents ? parents : DiskRefusal(folder, error);
    return 0;
}

uint16_t MakeFolder(const char* path) {
    char shortPath[PathSize];
    ShortenPath(path, shortPath);
    uint16_t error;
    if (!sfx.longNames) {
        error = dos_mkdir(shortPath) == 0 ? 0 : uint16_t{DosErrGeneralFailure};
    } else {
        DosRegs regs{};
        DosSegRegs segs{path, nullptr};
        regs.dx = 0;
        error = DosLfnCall(0x7139, &regs, &segs) ? regs.ax : 0;
    }
    if (!error) RememberMadeFolder(shortPath);
    return error;
}

int RemoveFile(const char* path) {
    if (!sfx.longNames) {
        char shortPath[PathSize];
        ShortenPath(path, shortPath);
        return dos_unlink(shortPath) == 0 ? 0 : -1;
    }
    DosRegs regs{};
    DosSegRegs segs{path, nullptr};
    regs.dx = 0;
    regs.cx = 0x0025;  // CL: read-only, system and archive files may go; hidden ones stay
    regs.si = 0;       // the name holds no wildcards
    return DosLfnCall(0x7141, &regs, &segs) ? -1 : 0;
}

int ShortPathOf(const char* path, char* output, int size) {
    if (!sfx.longNames) {
        if (size <= 0) return 0;
        CopyString(output, path, size);
        return static_cast<int>(strlen(output));
    }
    if (size < 80) return 0;
    // The service writes a path of up to PathSize bytes; a smaller buffer gets it only when it
    // fits.
    char shortPath[PathSize];
    shortPath[0] = 0;
    DosRegs regs{};
    DosSegRegs segs{path, shortPath};
    regs.cx = 0x0001;  // CL = 1: short form, CH = 0
    regs.si = 0;
    regs.di = 0;
    if (DosLfnCall(0x7160, &regs, &segs)) return 0;
    shortPath[PathSize - 1] = 0;
    if (!CopyString(output, shortPath, size)) {
        output[0] = 0;
        return 0;
    }
    return static_cast<int>(strlen(output));
}

int DosLfnCall(uint16_t function, DosRegs* regs, DosSegRegs* segs) {
    regs->ax = function;
    dos_intdosx(regs, regs, segs);
    return regs->cflag;
}
