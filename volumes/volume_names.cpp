// Names of the volume files: the file part of a path, its folder, the pattern that finds the
// other volumes of a set, and the drive the set came from.
#include <cstdio>
#include <cstring>

#include "volumes/volume.h"

const char* FileNamePart(const char* path) {
    const char* last = strrchr(path, '\\');
    return last ? last + 1 : path;
}

void CutToFolder(char* path) {
    char* last = strrchr(path, '\\');
    if (last) *last = 0;
}

bool VolumePattern(const char* baseName, char* pattern) {
    size_t n = strlen(baseName);
    if (n < 5) return false;
    // The first four characters (fewer for a short name), a wildcard, and the last four,
    // taken as the dot and the extension: SETUP.EXE gives SETU*.EXE, AB.EXE gives AB*.EXE.
    size_t k = n >= 8 ? 4 : n - 4;
    memcpy(pattern, baseName, k);
    pattern[k] = '*';
    memcpy(pattern + k + 1, baseName + n - 4, 4);
    pattern[k + 5] = 0;
    return true;
}

bool VolumeFileName(const char* baseName, uint16_t number, char* name) {
    size_t n = strlen(baseName);
    if (n < 5 || number < 2) return false;
    // As the builder names them: the number before the extension, the base cut so that the
    // two stay within eight characters (INSTALL.EXE gives INSTAL10.EXE).
    char digits[6];
    const size_t d = static_cast<size_t>(snprintf(digits, sizeof digits, "%u", number));
    size_t base = n - 4;
    if (base + d > 8) base = 8 - d;
    memcpy(name, baseName, base);
    memcpy(name + base, digits, d);
    memcpy(name + base + d, baseName + n - 4, 5);
    return true;
}

uint16_t DriveOfPath(const char* path) {
    char c = path[0];
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a');
    return 2;
}
