// The shared state of one run: every subsystem reads and writes these fields directly.
//
// Invariants: `archiveFile`, `archivePos`, `archiveSize`, `moreVolumes` and
// `continuationSize` always describe the current volume. `destDir` holds the folder alone
// outside an extraction run; during one it carries the current entry's name from position
// `destLength`.
#pragma once
#include "platform/kernel/dos.h"
#include "platform/w16types.h"

// Input limit of an entry whose size is not known: beyond any file this host can hold.
constexpr int64_t SizeUnknown = INT64_C(1) << 62;
constexpr int EncryptionHeaderSize = 12;  // in front of a traditionally encrypted entry's data
// The kinds of `encrypted`: none, the traditional zip cipher, WinZip AES.
enum : int16_t { CipherNone = 0, CipherTraditional = 1, CipherAes = 2 };
// The chunks the decoder's input source and the small stored copies read. Each chunk's end
// sends the fast symbol path to its careful one for a few bytes, and the host reads the
// archive in larger blocks anyway: 30000 bytes take a sixth of 5000-byte chunks' ends and
// copies, within what the chunk's 16-bit counts hold.
constexpr int InputBufferSize = 30000;
// Path buffers, NUL included: any path the host takes, as a DOS path. A path is only refused
// where the host would refuse it.
constexpr int PathSize = LongPathSize;
// Bytes of a password, typed into the prompt or given by --password-file.
constexpr int MaxPasswordLength = 256;

// Private messages to the main window (sent, never posted).
constexpr UINT WM_EXTRACT_STATUS = 0x0400 + 500;    // wParam per mille, lParam status text or 0
constexpr UINT WM_EXTRACT_FINISHED = 0x0400 + 501;  // wParam 1 completed, 0 cancelled

// An entry the run did not extract, and why; the run keeps the first MaxListedNotExtracted.
constexpr int MaxListedNotExtracted = 16;
struct NotExtracted {
    char name[PathSize];  // the entry's name below the destination (or what could not be read)
    char reason[100];     // "its data is damaged", "it uses bzip2 compression"...
};

// The traditional zip cipher's three keys.
struct CipherKeys {
    uint32_t key0, key1, key2;
};

struct SfxState {
    // Archive and volumes.
    int16_t archiveFile;       // open archive volume; -1 when none
    int64_t archivePos;        // position in the current volume (see the driver and volumes)
    int64_t archiveSize;       // size of the current volume file
    int64_t eocdOffset;        // end-of-central-directory signature found
    int64_t dirOffset;         // first central header; 0 when no entries
    int16_t directoryDamaged;  // the zip directory was missing or cut short: a run that reads
                               // it cannot extract every entry
    int64_t entryCount;        // entries to process (1000000 during a multi-volume run)
    int64_t totalSize;         // sum of uncompressed sizes; 0 in multi-volume mode
    int64_t bytesDone;         // bytes through the sink in this run
    int64_t bytesSincePump;    // bytes since the sink last pumped messages; never reset
    uint8_t confirmOverwrite;  // option 1; cleared by "Yes to All"
    uint8_t quietMode;         // option 2
    uint8_t multiVolume;       // option 3
    uint8_t moreVolumes;       // byte 0x1E2 of the current volume
    uint16_t volumeIndex;      // current volume, from 1
    // The set's identifier, from the first volume; a volume of a set without one (made by
    // another builder) is recognised by its number alone.
    uint8_t setIdentified;
    uint32_t setId;
    int64_t continuationSize;  // from the continuation volume opened last; 0 once consumed
    int64_t tailSize;          // bytes of the current entry in a volume opened during it

    // Trailer strings and paths (capacities include the NUL), in UTF-8, the program's code
    // page: the trailer's path in 437 and texts in 1252 take up to three bytes a character.
    char defaultDest[3 * 260];  // the trailer's capacity (a stored format), NUL included
    char openAfter[3 * 300];
    char welcomeTitle[3 * 80];
    char welcomeText[3 * 1000];
    char exePath[260];
    char destDir[PathSize];
    // During a run: the bytes of `destDir` in front of the entry's name (its folder and "\");
    // 0 outside one.
    int16_t destLength;
    int16_t longNames;  // 1: long-file-name services
    // The last password typed or given.
    char password[MaxPasswordLength + 1];
    int16_t cancelRequested;  // set once the user cancelled; polled by every loop
    int16_t sizesKnown;       // the current entry's compressed size can be trusted
    int16_t encrypted;        // the current entry's input bytes are deciphered (a Cipher kind)
    int16_t outFile;          // output file of the entry being written
    HINSTANCE instance;
    HWND mainWindow;
    int16_t currentPage;  // wizard page 0 to 3
    HWND statusControl;   // text control of the current page

    // Input source of the inflate decoder (and the stored copy's buffer).
    uint8_t inBuffer[InputBufferSize];
    int16_t inIndex;          // next byte to deliver
    int16_t inFill;           // bytes of the last read; negative after a failed read
    int64_t inLimit;          // compressed bytes of the entry, or SizeUnknown
    int64_t inTotal;          // bytes delivered so far, trailing zeros included
    uint32_t outputCrc;       // CRC-32 of every byte written for the current entry
    uint64_t outputSize;      // uncompressed size the headers give the current entry
    int16_t outputSizeKnown;  // 1: no byte past outputSize is written
    uint64_t outputEnd;       // end of the bytes the sink took for the current entry
    // The DOS error that kept the current entry's file from being made or written, 0 while
    // none did: its creation's (or its folder's), DosErrDiskFull for a write that stored less
    // than it was given, the host's cause of one that failed (DosErrFileTooLarge past a
    // file-size limit), else DosErrGeneralFailure.
    uint16_t outputError;
    int16_t memoryRefused;  // the entry's decoder needs more memory than it is allowed
    // The current entry is decoded ahead (ahead.h): ExtractEntry writes its pieces instead of
    // decoding it. Set by the driver for one entry.
    int16_t decodedAhead;
    // A thread decoding ahead: its source reads the archive at aheadPos, its sink keeps the
    // bytes for the run. 0 in the run's own record.
    int16_t decodingAhead;
    int64_t aheadPos;

    CipherKeys keys;

    // Prompts.
    char promptText[300];
    int16_t partNumber;
    int16_t dialogCancelled;

    // Wizard pages and dialogs.
    int16_t baseUnitX, baseUnitY;
    HBRUSH backgroundBrush;
    HPEN separatorPen;
    HFONT headingFont;
    int16_t headingHeight, systemHeight;
    HWND backButton, nextButton, cancelButton, folderEdit, progressBar;
    LONG progressValue;         // last progress shown, per mille
    int16_t overwriteAnswer;    // 0 overwrite, 1 skip, 2 overwrite all
    int16_t extractionRunning;  // the driver runs inside a message handler of the main window

    // Runs from the command line.
    int16_t runMode;        // RunExtract, RunTest or RunList
    int16_t keepExisting;   // an existing file is never replaced (overwrite questions say No)
    int16_t passwordGiven;  // `password` came from the command line: nobody is asked for one
    LONG failedEntries;     // entries of this run that failed (test mode counts them)

    // What the run achieved, for the completion page, the exit code and the command line.
    int16_t extractionEnded;  // the extraction ran to its end (not cancelled)
    LONG notExtractedCount;   // entries (or parts of a set) that were not extracted
    // The first of them: the run's list of MaxListedNotExtracted (set by ResetState), kept out
    // of the record that every thread decoding ahead has its own copy of.
    NotExtracted* notExtracted;
};

enum : int16_t {
    RunExtract = 0,  // entries written below destDir
    RunTest = 1,     // entries decoded and their CRC-32 checked; nothing written
    RunList = 2,     // entries' headers reported; no data read, nothing written
};

// The run's record is the main thread's. A thread that decodes entries ahead of the run has a
// record of its own, of which its decoder uses the input source and sink fields alone.
extern __thread SfxState sfx;

// Every field 0 or empty, except archiveFile (-1) and volumeIndex (1). Clears the password.
void ResetState();

// Copies at most capacity - 1 bytes of src and terminates; returns false when src was cut.
bool CopyString(char* dest, const char* src, int capacity);
