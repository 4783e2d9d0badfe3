/*
 * Keeps one run record per thread; ResetState clears and sets up the calling thread's alone.
 */
#include "archive/state.h"

#include <cstdint>
#include <cstring>

__thread SfxState sfx;

namespace {
NotExtracted notExtractedList[MaxListedNotExtracted];
}  // namespace

void ResetState() {
    // Scrub first: the record holds the password.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(&sfx);
    for (size_t i = 0; i < sizeof sfx; i++) p[i] = 0;
    sfx.archiveFile = -1;
    sfx.volumeIndex = 1;
    sfx.notExtracted = notExtractedList;
}

bool CopyString(char* dest, const char* src, int capacity) {
    // With capacity 4, "ABCD" gives n = 4: "ABC" is stored and false returned. Capacity must be at
    // least 1.
    size_t n = strnlen(src, capacity);
    bool whole = n < static_cast<size_t>(capacity);
    if (!whole) n = capacity - 1;
    memcpy(dest, src, n);
    dest[n] = 0;
    return whole;
}
