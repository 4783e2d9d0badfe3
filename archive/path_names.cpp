// The entry path below `destDir` and the 8.3 form of a path.
#include "archive/paths.h"

#include <cstring>

#include "archive/state.h"
#include "platform/kernel/codepage.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when the text between start and end (a name with "\" separators) has a component
// that is exactly "..".
bool HasDotDotComponent(const char* start, const char* end) {
    const char* component = start;
    for (const char* p = start;; p++) {
        if (p == end || *p == '\\') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
            if (p == end) return false;
            component = p + 1;
        }
    }
}

// True when the text between start and end (a name with "\" separators) has no component but
// empty ones and ".": it names the folder it is placed in.
bool NamesNoFile(const char* start, const char* end) {
    for (const char* p = start; p != end; p++)
        if (*p != '\\' &&
            !(*p == '.' && (p == start || p[-1] == '\\') && (p + 1 == end || p[1] == '\\')))
            return false;
    return true;
}

bool ReplacedInShortName(char c) {
    return c == ' ' || c == '/' || c == ':' || c == '<' || c == '>' || c == '|' || c == '"';
}

// Writes the 8.3 form of one component (length n) at out; returns the length written, which
// is never more than n.
int ShortenComponent(const char* component, int n, char* out) {
    // "." and ".." name the folder itself and its parent; cutting them would change where
    // the path leads.
    if (n == 2 && component[0] == '.' && component[1] == '.') {
        out[0] = out[1] = '.';
        return 2;
    }
    const char* dot = static_cast<const char*>(memchr(component, '.', n));
    int baseLength = dot ? static_cast<int>(dot - component) : n;
    int extLength = dot ? n - baseLength - 1 : 0;
    // Eight and three bytes at most, never half of a character.
    baseLength = static_cast<int>(Utf8Prefix(component, baseLength, 8));
    if (dot) extLength = static_cast<int>(Utf8Prefix(dot + 1, extLength, 3));
    int written = 0;
    for (int i = 0; i < baseLength; i++) out[written++] = component[i];
    if (extLength > 0) {
        out[written++] = '.';
        for (int i = 0; i < extLength; i++) out[written++] = dot[1 + i];
    }
    for (int i = 0; i < written; i++)
        if (ReplacedInShortName(out[i])) out[i] = '_';
    return written;
}

// The length of the names at the start of source (length bytes) that are the destination
// folder's first names: `destDir` up to the entry's name during a run, the folder alone
// outside one. 0 when not even its first name is.
size_t DestinationPart(const char* source, size_t length) {
    const size_t folder =
        sfx.destLength > 0 ? static_cast<size_t>(sfx.destLength) : strnlen(sfx.destDir, PathSize);
    size_t kept = 0;
    for (size_t i = 0; i <= length && i <= folder; i++) {
        const bool sourceEnds = i == length || source[i] == '\\';
        const bool folderEnds = i == folder || sfx.destDir[i] == '\\';
        if (sourceEnds && folderEnds) kept = i;
        if (i == length || i == folder || source[i] != sfx.destDir[i]) break;
    }
    return kept;
}

}  // namespace

const char* OverlongName(const char* path, int length, int* n) {
    const char* name = path;
    for (const char* p = path;; p++) {
        if (p == path + length || IsSeparator(*p)) {
            if (p - name > HostNameMax) {
                *n = static_cast<int>(p - name);
                return name;
            }
            if (p == path + length) return nullptr;
            name = p + 1;
        }
    }
}

EntryPath ComposeEntryPath(int base, const char* name, int nameLength) {
    if (base < 0 || base >= PathSize) return EntryPath::TooLong;
    // A NUL inside the stored name ends it, as it would end the path anyway.
    int n = static_cast<int>(strnlen(name, nameLength < 0 ? 0 : nameLength));
    // A folder entry's trailing separator is dropped, so it does not count against the room.
    int kept = (n > 0 && IsSeparator(name[n - 1])) ? n - 1 : n;
    // 8.3 names are short whatever the entry's: only the host's own names can be too long.
    int overlong;
    if (sfx.longNames && OverlongName(name, kept, &overlong)) {
        sfx.destDir[base] = 0;
        return EntryPath::NameTooLong;
    }
    if (base + kept > PathSize - 1) {
        sfx.destDir[base] = 0;
        return EntryPath::TooLong;
    }
    memcpy(sfx.destDir + base, name, kept);
    sfx.destDir[base + kept] = 0;
    for (char* p = sfx.destDir; *p; p++)
        if (*p == '/') *p = '\\';
    if (HasDotDotComponent(sfx.destDir + base, sfx.destDir + base + kept)) {
        sfx.destDir[base] = 0;
        return EntryPath::DotDot;
    }
    if (NamesNoFile(sfx.destDir + base, sfx.destDir + base + kept)) return EntryPath::Destination;
    return EntryPath::Ok;
}

void ShortenPath(const char* source, char* target) {
    size_t length = strnlen(source, PathSize - 1);
    const char* firstSeparator = static_cast<const char*>(memchr(source, '\\', length));
    if (sfx.longNames || length < 6 || !firstSeparator) {
        memcpy(target, source, length);
        target[length] = 0;
        return;
    }
    // The destination folder's names are the user's, not the archive's: they stay as they
    // are, or the files would go into another folder. Else the drive (or the first relative
    // component) stays as it is.
    size_t kept = DestinationPart(source, length);
    int written = static_cast<int>(kept ? kept : firstSeparator - source);
    memcpy(target, source, written);
    const char* end = source + length;
    if (source + written == end) {
        target[written] = 0;
        return;
    }
    const char* component = source + written + 1;
    while (true) {
        target[written++] = '\\';
        const char* next = static_cast<const char*>(memchr(component, '\\', end - component));
        const char* stop = next ? next : end;
        written +=
            ShortenComponent(component, static_cast<int>(stop - component), target + written);
        if (!next) break;
        component = next + 1;
    }
    target[written] = 0;
}
