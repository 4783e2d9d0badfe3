// The zip directory of a single-volume archive: the end-of-central-directory record found by
// a backward search, and the walk over the central headers that counts and totals them.
#pragma once
#include <string>

#include "platform/w16types.h"

constexpr int DirectorySearchWindow = 1000;
constexpr int DirectorySearchStep = 990;  // neighbouring windows overlap by 10 bytes

// Reads through `archiveFile`; sets `archiveSize`, `eocdOffset`, `dirOffset`, `entryCount`
// and `totalSize`. The walk reads as many headers as the end record counts, and on while the
// directory's stated size holds more; a directory that ends early (a header that cannot be
// read whole, or one without its signature) stops it. `entryCount` and `totalSize` count the
// headers read. False when the directory is damaged: no end record, a record cut off, or
// headers that number other than it declares (a count of 16 bits that wrapped round, with
// no Zip64 record, is no damage).
bool ReadZipDirectory();

// The archive comment behind the end record found by ReadZipDirectory, as far as the file
// holds it; empty where there is none (a multi-volume set has no end record).
std::string ReadArchiveComment();
