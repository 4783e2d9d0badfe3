// MS-DOS file services (INT 21h through the run-time library), as the program uses them.
//
// Paths are DOS paths in the OEM code page (UTF-8): an optional drive letter and colon, "\"
// separators, case-insensitive names. The layer maps each drive to a host folder (C: is the
// host root unless W16_DRIVE_C says otherwise; W16_DRIVE_A=/dir maps A:, and so on).
// Handles are small non-negative numbers; -1 when a call fails.
#pragma once
#include "platform/w16types.h"

// MS-DOS error codes the services report.
enum : uint16_t {
    DosErrFileNotFound = 2,
    DosErrPathNotFound = 3,
    DosErrTooManyFiles = 4,
    DosErrAccessDenied = 5,
    DosErrInvalidHandle = 6,
    DosErrInvalidDrive = 15,
    DosErrNoMoreFiles = 18,
    DosErrWriteProtect = 19,    // a read-only file system
    DosErrGeneralFailure = 31,  // a failure the other codes do not name
    DosErrDiskFull = 39,        // no room left for data or for another file
    DosErrFileExists = 80,      // also a rename onto a file, where the host replaces none
    DosErrInvalidName = 123,  // a name the file system does not allow (Windows' ERROR_INVALID_NAME)
    DosErrFileTooLarge = 223,  // past the host's file-size limit (Windows' ERROR_FILE_TOO_LARGE)
    DosErrUnsupported = 0x7100,
    // The layer's own: dos_commitfile failed, and the folder keeps the file's temporary name.
    DosErrTemporaryKept = 0x7F00,
};

// Classic services. Result conventions follow the run-time library.
// 3Dh, read-only binary; handle or -1. Only a regular file opens (a FIFO, socket or device
// at the name is refused, and never waited for).
int16_t dos_open(const char* path);
// 3Fh; count read (at most 32767, so it fits the result), 0 at the end, -1 on error.
int16_t dos_read(int16_t handle, void* buffer, uint16_t count);
// count bytes at offset, leaving the handle's position and read-ahead as they are; from any
// thread while the handle stays open. The count read (short only at the file's end), or -1.
int32_t dos_readat(int16_t handle, int64_t offset, void* buffer, int32_t count);
// 42h; origin 0 start, 1 current, 2 end; -1 on failure. Offsets are 64-bit on this host, so
// archives and files past the 2 GiB of the classic call are reachable.
int64_t dos_seek(int16_t handle, int64_t offset, int origin);
void dos_close(int16_t handle);    // 3Eh
int dos_mkdir(const char* path);   // 39h; 0 or -1
int dos_unlink(const char* path);  // 41h; 0 or -1
// 56h: gives the file `from` the name `to` (same drive); 0 or -1. A file that stands at `to`
// is replaced in the same step (the host's rename), where DOS itself would refuse; a folder
// there is not.
int dos_rename(const char* from, const char* to);
// A file checked before it takes its name: made without a name in the folder of path, open
// for writing as a handle of _lcreat; 0 and the handle, or the DOS error (DosErrPathNotFound
// when the folder does not exist). What stands at path stays as it is until dos_commitfile; closing
// the handle instead discards the file, and so does the end of the process. (Where the host's file
// system makes no unnamed file, it bears a temporary name ~SFXnnnn.TMP beside path meanwhile.)
int dos_createunnamed(const char* path, int16_t* handle);
// Gives the file of dos_createunnamed the name path (in the same folder), replacing a file
// or a link that stands there in one step; a folder there is refused. The handle is closed
// either way, and an error the host tells only then fails the commit before anything is
// replaced. 0, or the DOS error and the file gone (DosErrTemporaryKept: but for its temporary
// name, which the folder would not let go).
int dos_commitfile(int16_t handle, const char* path);
// 59h (Get Extended Error), for the writes of kernel.h: the DOS error of this thread's last
// _lwrite or _hwrite, DosErrDiskFull for one that fell short; 0 when it wrote all it was given.
uint16_t dos_extendederror();
int dos_setfileattr(const char* path, uint16_t attributes);  // 4301h; 0 or -1
int dos_open_handle(const char* path,
                    int16_t* handle);  // 3Dh read access; 0 and the handle on success
int dos_setftime(int16_t handle, uint16_t date, uint16_t time);  // 5701h; 0 or -1
int dos_close_handle(int16_t handle);                            // 3Eh; 0 or -1
int dos_chdir(const char* path);  // 3Bh (a drive in the path is not selected)
int dos_getdrive();               // 19h; 1 = A:
void dos_setdrive(int drive);     // 0Eh; 1 = A:
// 47h: the full current directory of a drive (0 = current, 1 = A:) into buffer; nullptr on failure.
char* dos_getdcwd(int drive, char* buffer, int size);

// Status of a path (through a directory search): 0 when it exists, -1 when not.
struct DosStat {
    uint16_t attributes;  // DOS attribute bits; 0x10 for a folder
    int64_t size;
};
int dos_stat(const char* path, DosStat* status);

// Attribute bits.
enum : uint16_t {
    DosReadOnly = 0x01,
    DosHidden = 0x02,
    DosSystem = 0x04,
    DosVolumeLabel = 0x08,
    DosDirectory = 0x10,
    DosArchive = 0x20,
};

// What the host's file system takes: a name of up to 255 bytes (NAME_MAX), a path of up to
// 4095 (PATH_MAX less its NUL). As a DOS path on the drive mapped to "/" that path has "C:" in
// front: the long-name services' path buffers hold LongPathSize bytes, NUL included.
constexpr int HostNameMax = 255;
constexpr int HostPathMax = 4095;
constexpr int LongPathSize = 2 + HostPathMax + 1;

// 4Eh/4Fh: directory search with DOS wildcards and an attribute mask.
struct DosFind {
    char name[13];       // 8.3-sized name buffer of the classic service...
    char longName[260];  // ...and the host's full name of the match
    uint16_t attributes;
    int64_t size;
    uint16_t date, time;
    void* search;  // the layer's search state
};
// Wildcards: "*" any run of characters, "?" one character (or none at the end of a part); a
// pattern with "." matches base and extension apart ("*.*" every name, "*." names without a
// "."). Case is ignored. `name` is an 8.3 form for display; open a match by `longName`.
// Hidden, system and folder entries are found only when the mask holds their bit.
int dos_findfirst(const char* pattern, uint16_t attributes,
                  DosFind* find);   // 0 while a name is found
int dos_findnext(DosFind* find);    // 0 while a name is found
void dos_findclose(DosFind* find);  // releases the search state (also done at the end of a search)

// A DOS call with a full register set. Far pointers are the segment register as a base
// plus the offset register (DS:DX = (char*)ds + dx), so callers set the segment to the buffer
// and the offset to 0.
struct DosRegs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t cflag;  // carry flag out: non-zero on failure
};
struct DosSegRegs {
    const void* ds;
    void* es;
};
// Functions: 7139h make directory (DS:DX path); 7141h delete file (DS:DX path, CL allowed
// attributes, CH required attributes, SI 1 when the name may hold wildcards); 7160h path form
// (DS:SI path, ES:DI output of at least LongPathSize bytes, CL 0 full, 1 short, 2 long). This host
// has no 8.3 aliases, so the short form of an existing path is the path itself. On failure the
// carry is set and AX holds the DOS error code (7100h: function not supported).
int dos_intdosx(DosRegs* in, DosRegs* out, DosSegRegs* segs);  // returns AX out

// Run-time helpers.
// Splits a path into drive ("C:"), folder part (up to and including the last "\"), name and
// extension (from the last "."), each NUL-terminated; any output may be null.
void dos_splitpath(const char* path, char* drive, char* dir, char* name, char* ext);
// An environment variable, in DOS form: host paths (TEMP, TMPDIR) become DOS paths. TEMP is
// the host's TEMP, else TMPDIR, else /tmp; W16_ENV_<NAME> sets a value verbatim (empty: not
// set). The result stays valid until the next call for the same name.
const char* dos_getenv(const char* name);
