/*
 * Picks an unused name in the target's own folder, then renames the finished file over the target;
 * a failed rename deletes the temporary file.
 */
#include "archive/staging.h"

#include <cstring>

#include "archive/paths.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/windows.h"

bool TemporaryNameBeside(const char* path, char* temp) {
    const char* slash = strrchr(path, '\\');
    const int folder = slash ? static_cast<int>(slash - path) + 1 : 0;
    // 13 bytes hold the 12 characters of "~SFX0001.TMP" and the NUL.
    if (folder + 13 > PathSize) return false;
    memcpy(temp, path, folder);
    // 8.3, so it is the same name for the classic and the long-name services.
    for (int number = 1; number <= 9999; number++) {
        wsprintf(temp + folder, "~SFX%04d.TMP", number);
        DosStat status;
        if (dos_stat(temp, &status) != 0) return true;
    }
    return false;
}

bool CommitFile(const char* temp, const char* path) {
    if (dos_rename(temp, path) == 0) return true;
    DiscardFile(temp);
    return false;
}

void DiscardFile(const char* temp) {
    DosStat status;
    if (dos_stat(temp, &status) != 0 || (status.attributes & DosDirectory)) return;
    // Attributes are cleared first, since DOS refuses to delete a read-only file.
    dos_setfileattr(temp, 0);
    RemoveFile(temp);
}
