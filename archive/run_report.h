// What a run reports beside its windows: the listing of the entries, the entries that failed
// a test, and the entries an extraction left out, each on a line of its own.
#pragma once
#include <cstddef>

#include "archive/zip_extra.h"
#include "platform/w16types.h"

// The listing's head, one line per entry and its totals, laid out as `unzip -l` lays them out.
// An entry is dated as its extracted file is: by the UTC time of its extra fields where it has
// one, shown in the local zone, else by its MS-DOS date and time (a local time already). The
// archive's comment stands between the archive's name and the head.
void ReportListHead(const char* archiveName);
void ReportListedEntry(const char* name, uint64_t size, uint16_t date, uint16_t time,
                       const ExtraTime& utc);
void ReportListTotals();

// The path a message box names: the DOS path where a window shows it, the host's path
// (the one the user knows) where, without a display, the box goes to standard error.
// buffer: PathSize bytes; a host path that does not fit leaves the DOS path. Either is
// abridged as ShownName abridges names.
const char* ShownPath(const char* dosPath, char* buffer);
// A name (or path) of more than ShownNameMax bytes keeps its first and last ShownNameMax / 2
// bytes (whole characters) with "..." between, in buffer (ShownNameMax + 4 bytes at least),
// so that a message naming it stays well within the 1,024 characters wsprintf writes and
// still says why. A shorter name is returned as it is.
constexpr size_t ShownNameMax = 400;
const char* ShownName(const char* name, char* buffer);

// One line on standard error naming an entry that failed; counts it in `failedEntries`.
void ReportFailedEntry(const char* name, const char* why);

// Counts an entry that was not extracted, listing it while the list has room (name empty:
// what could not be read of the archive). A run without the wizard (quiet, or from the
// command line) names it on standard error too, as its end shows no page that would.
void NoteNotExtracted(const char* name, const char* reason);
