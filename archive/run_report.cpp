#include "archive/run_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/directory.h"
#include "archive/state.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/host_args.h"
#include "platform/kernel/unix.h"
#include "platform/present/presenter.h"

namespace {
uint64_t listedBytes = 0;
int64_t listedEntries = 0;

// A name as a line on the terminal shows it: its control bytes hidden (shown: PathSize bytes).
char* Shown(const char* name, char* shown) {
    CopyString(shown, name, PathSize);
    HideControlBytes(shown);
    return shown;
}

// The archive comment as unzip -l shows it: up to a NUL, without its carriage returns, a line
// end added where it has none; UTF-8 where it is that, else code page 437 (as a name of a DOS
// tool's), and each line's control bytes hidden as a name's are.
void ReportComment() {
    std::string comment = ReadArchiveComment();
    comment.resize(strnlen(comment.data(), comment.size()));
    comment.erase(std::remove(comment.begin(), comment.end(), '\r'), comment.end());
    if (comment.empty()) return;
    std::string text;
    if (IsValidUtf8(comment.data(), comment.size()))
        text = comment;
    else
        AppendCp437AsUtf8(text, comment.data(), comment.size());
    if (text.back() != '\n') text += '\n';
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // A tab is the comment's own layout, as unzip keeps it; the other controls are hidden.
        std::string line;
        for (size_t from = at; from <= end;) {
            const size_t tab = std::min(text.find('\t', from), end);
            std::string piece = text.substr(from, tab - from);
            piece.resize(HideControlBytes(piece.data()));
            line += piece;
            line += tab < end ? '\t' : '\n';
            from = tab + 1;
        }
        HostPrint(1, line.c_str());
        at = end + 1;
    }
}
}  // namespace

void ReportListHead(const char* archiveName) {
    listedBytes = 0;
    listedEntries = 0;
    char line[PathSize + 100];
    snprintf(line, sizeof line, "Archive:  %s\n", archiveName);
    HostPrint(1, line);
    ReportComment();
    HostPrint(1, "  Length      Date    Time    Name\n");
    HostPrint(1, "---------  ---------- -----   ----\n");
}

void ReportListedEntry(const char* name, uint64_t size, uint16_t date, uint16_t time,
                       const ExtraTime& utc) {
    UnixLocalTime at = {1980 + (date >> 9), (date >> 5) & 15, date & 31,
                        time >> 11,         (time >> 5) & 63, 0};
    if (utc.rank) unix_tolocaltime(utc.utc, &at);  // left as the DOS fields where it fails
    char shown[PathSize];
    char line[PathSize + 100];
    snprintf(line, sizeof line, "%9llu  %04d-%02d-%02d %02d:%02d   %s\n",
             static_cast<unsigned long long>(size), at.year, at.month, at.day, at.hour, at.minute,
             Shown(name, shown));
    HostPrint(1, line);
    // Declared sizes can sum past 64 bits: the total stops at the largest rather than wrap.
    listedBytes = size > UINT64_MAX - listedBytes ? UINT64_MAX : listedBytes + size;
    listedEntries++;
}

void ReportListTotals() {
    char line[100];
    snprintf(line, sizeof line,
             "---------                     -------\n%9llu                     %ld file%s\n",
             static_cast<unsigned long long>(listedBytes), static_cast<long>(listedEntries),
             listedEntries == 1 ? "" : "s");
    HostPrint(1, line);
}

void NoteNotExtracted(const char* name, const char* reason) {
    if (sfx.notExtractedCount < MaxListedNotExtracted) {
        NotExtracted& entry = sfx.notExtracted[sfx.notExtractedCount];
        CopyString(entry.name, name, sizeof entry.name);
        CopyString(entry.reason, reason, sizeof entry.reason);
    }
    if (sfx.notExtractedCount < INT32_MAX) sfx.notExtractedCount++;
    if (sfx.mainWindow) return;
    // The line names the entry as the shell does, with "/" between its folders.
    char shown[PathSize];
    for (char* c = Shown(name, shown); *c; c++)
        if (*c == '\\') *c = '/';
    char line[PathSize + sizeof sfx.notExtracted[0].reason + 40];
    const char* what = sfx.runMode == RunTest   ? "not tested"
                       : sfx.runMode == RunList ? "not listed"
                                                : "not extracted";
    snprintf(line, sizeof line, "%s%s%s: %s\n", shown, *name ? ": " : "", what, reason);
    HostPrint(2, line);
}

const char* ShownName(const char* name, char* buffer) {
    const size_t n = strlen(name), half = ShownNameMax / 2;
    if (n <= ShownNameMax) return name;
    const size_t head = Utf8Prefix(name, n, half);
    size_t tail = n - half;
    while ((static_cast<uint8_t>(name[tail]) & 0xC0) == 0x80) tail++;
    // In place too (ShownPath): the tail moves towards the start.
    memmove(buffer, name, head);
    memmove(buffer + head + 3, name + tail, n - tail + 1);
    memcpy(buffer + head, "...", 3);
    return buffer;
}

const char* ShownPath(const char* dosPath, char* buffer) {
    if (CurrentPresenter().CanShow() || !DosPathToHost(dosPath, buffer, PathSize))
        return ShownName(dosPath, buffer);
    return ShownName(buffer, buffer);
}

void ReportFailedEntry(const char* name, const char* why) {
    char shown[PathSize];
    char line[PathSize + 200];
    snprintf(line, sizeof line, "%s: %s\n", Shown(name, shown), why);
    HostPrint(2, line);
    sfx.failedEntries++;
}
