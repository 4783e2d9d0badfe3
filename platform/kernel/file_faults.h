// Test seam of the file services: makes the Nth open, creation, read, write, seek, close or
// folder creation fail with a chosen DOS error, so a test can play a full disk, a read-only
// folder or a short write on any file system and without root. The program never arms it.
//
//   ArmFileFault({FileCall::Write, 3, DosErrDiskFull});   // writes 4, 5, ... find the disk full
//   ArmFileFault({FileCall::Create, 0, DosErrAccessDenied, FaultOnce});  // only the next one
//   DisarmFileFaults();                                  // every kind back to normal
//
// Calls are counted per kind from the moment that kind is armed: `after` of them pass, the
// next one fails, and with FaultOnce only that one; otherwise every later one fails too.
// Which call counts as what:
//   Open        dos_open, dos_open_handle, _lopen (an existing file, in any access mode)
//   Create      _lcreat (a new or truncated file), dos_createunnamed
//   Read        dos_read, _lread, _hread
//   Write       _lwrite, _hwrite
//   Seek        dos_seek, _llseek
//   Close       dos_close, dos_close_handle, _lclose (the handle is released all the same),
//               and dos_commitfile's close, which fails the commit as a network disk would
//   MakeFolder  dos_mkdir, DOS 7139h
// A failing call gives the result its service gives on failure (-1, HFILE_ERROR); the calls
// that report a DOS error (dos_open_handle, 7139h) report the chosen one. A failing write
// first writes `written` bytes (at most those asked for), the first time it fails only. Then,
// as on DOS, a disk-full write reports the short count and any other error HFILE_ERROR. So a
// short write is {FileCall::Write, n, DosErrDiskFull, FaultOnce, bytes}.
//
// Unarmed, each service pays one test of a flag.
#pragma once
#include <cstdint>

#include "platform/kernel/host_fs.h"  // the DOS error codes
#include "platform/w16types.h"

enum class FileCall { Open, Create, Read, Write, Seek, Close, MakeFolder };
constexpr int FileCallKinds = 7;

enum FaultRepeat : bool { FaultFromThenOn = false, FaultOnce = true };

struct FileFault {
    FileCall call;
    long after;      // calls of the kind that pass first
    uint16_t error;  // the DOS error of the failing calls
    FaultRepeat repeat = FaultFromThenOn;
    LONG written = 0;  // a write only: the bytes the first failing write still writes
};

// Plays a host whose file systems make no unnamed file: dos_createunnamed makes its files
// under a temporary name and dos_commitfile renames them, as there. false: as the host can.
void RefuseUnnamedFiles(bool refuse);

// Sends the process the signal the moment the layer has made the next name that stands only
// for a while (a file's temporary name or its own before its commit ends, a link's temporary
// name), before it does anything else: a signal that comes as the host's call returns. Once.
void SignalWhenNamed(int signal);

void ArmFileFault(const FileFault& fault);  // replaces the fault armed for its kind
void DisarmFileFaults();
long FileFaultsFired();  // the calls failed since the last DisarmFileFaults

// For the file services. FileCallFault returns 0 when the call goes on, else the DOS error it
// fails with; for a write, *written is then the bytes to write before failing.
extern bool fileFaultsArmed;
uint16_t CountFileCall(FileCall call, LONG* written);
inline uint16_t FileCallFault(FileCall call, LONG* written = nullptr) {
    return fileFaultsArmed ? CountFileCall(call, written) : 0;
}
// Called as each name SignalWhenNamed speaks of is made.
extern int signalWhenNamed;
void SendSignalWhenNamed();
inline void NameMade() {
    if (signalWhenNamed) SendSignalWhenNamed();
}
