// The builder's options and the pieces both output modes share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry;

struct MksfxOptions {
    std::string stub;    // the stub executable
    std::string output;  // the self-extractor to write (the first volume in split mode)
    std::string zip;     // the zip archive to wrap, or a folder to zip
    int level = 6;       // deflate level for a folder (0: stored)
    std::string dest, open, title, text;  // the four strings, already in the stub's code pages
    bool confirmOverwrite = false;
    bool quiet = false;
    uint64_t volumeSize = 0;    // split mode: the largest volume file; 0 for a single file
    bool cutSizesZero = false;  // split mode: a cut entry's local header says compressed size 0
    bool anyMethod = false;     // entries the stub cannot extract are accepted
};

// The trailer of the first volume: magic, the three option bytes and the four strings.
std::vector<uint8_t> FirstTrailer(const MksfxOptions& options, bool multiVolume);

// The two modes; each returns the process exit code and reports its own errors.
int BuildSingleVolume(const MksfxOptions& options);
int BuildMultiVolume(const MksfxOptions& options);

// The path of volume `number` of the set whose first volume is `first` (SETUP.EXE gives
// SETUP2.EXE, SETUP3.EXE...); volume 1 is `first` itself.
std::string VolumePath(const std::string& first, unsigned number);
// True when the name (a base, one ".", a three-letter extension) gives volume names the stub
// finds.
bool NameFindsItsVolumes(const std::string& output);
// The most volumes a set named like output can have: a number the stub's pattern still
// finds, within the 16-bit volume field (MaxVolumes).
unsigned MostVolumes(const std::string& output);
constexpr unsigned MaxVolumes = 0xFFFF;

// Lists on standard error the entries of the zip that the stub cannot extract, with their
// methods; false when there are none.
bool ListUnextractable(const std::string& zip);

// Entries whose names hold "\", which the stub reads as a folder separator, made where it is
// none (on any system but MS-DOS): how many, and the first few names.
struct BackslashNames {
    uint64_t count = 0;
    std::vector<std::string> listed;
};
void NoteBackslashName(const ZipEntry& entry, BackslashNames* names);
// Warns on standard error of the entries noted, when there are any; the build goes on.
void WarnOfBackslashNames(const std::string& zip, const BackslashNames& names);

// Exit codes.
constexpr int MksfxOk = 0, MksfxFailed = 1, MksfxUsage = 2;
