// What a run from the command line prints: the listing of the entries, and the entries that
// failed a test, each on a line of its own.
#pragma once
#include "platform/w16types.h"

// The listing's head, one line per entry and its totals, laid out as `unzip -l` lays them out.
void ReportListHead(const char* archiveName);
void ReportListedEntry(const char* name, uint64_t size, uint16_t date, uint16_t time);
void ReportListTotals();

// One line on standard error naming an entry that failed; counts it in `failedEntries`.
void ReportFailedEntry(const char* name, const char* why);
