// mksfx from a folder: the zip archive is built here instead of by another tool.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

// The folder as a zip archive: every file, folder (empty ones too) and link below it, named
// relative to it in UTF-8 (flag bit 11 where a name is not plain ASCII; a name that is not
// valid UTF-8 goes unflagged, its bytes as they are), Unix modes in the
// external attributes, the modification time in the DOS fields and an extended-timestamp
// field, files deflated at `level` (1 to 9; 0 stores everything) or stored where deflate does
// not make them smaller. Entries in byte order of their names, so the same folder gives the
// same bytes. A progress line goes to standard error when it is a terminal.
// Written to out as it goes, a block of a file at a time; out must be a file it can seek in
// (each local header is written again once its sizes are known) and cut back. Zip64 records
// and fields where the entries, a size or an offset pass the classic limits.
// What stands at the output's names (the output, its set's volumes) is met by the walk when
// the output lies in the folder: an earlier output is not taken, and anything else (a file
// of the user's, a link) is an input the output would replace, which stops the walk.
struct FileId {
    dev_t device;
    ino_t inode;
};
struct OutputName {
    std::string path;  // the output or one of its volumes
    FileId id;         // what stands there (a link itself, not its target)
    bool leaveOut;     // an earlier output (or the builder's own temporary file): not taken
};
bool ZipFolder(const std::string& folder, int level, const std::vector<OutputName>& outputs,
               FILE* out, std::string* error);

// The folder's zip in a new temporary file in the folder `where`, to be read through *path.
// The file is removed from the folder at once where the host lets a process read its open
// files by /proc/self/fd; else it keeps its name (*named) and the caller removes it
// (RemoveTemporary: it is on the list a caught signal removes).
bool ZipFolderToTemporary(const std::string& folder, int level,
                          const std::vector<OutputName>& outputs, const std::string& where,
                          std::string* path, bool* named, std::string* error);
