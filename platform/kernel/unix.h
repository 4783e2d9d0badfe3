// This host's own file services beyond what DOS knows, for what archives made on Unix carry:
// permission bits, times in UTC and symbolic links, and the confining folder below which no
// link is followed. Paths are DOS paths in the OEM code page, resolved as the DOS services
// resolve them. Results: 0, or -1 on failure.
#pragma once
#include <cstdint>

// From here on, paths below folder are resolved from a descriptor of it taken now (the
// folder's own path may hold links; they are followed once, here): every folder on the way
// is reached without following a link (a link where a folder goes ends the path), the last
// name is taken exactly as given (a name differing only in case is another file), a link
// where a file is created is replaced, never written through, and attributes and times are
// set on the file itself. Every folder on the way is its exact name as well. One folder at a
// time; unix_release ends it.
int unix_confine(const char* folder);
void unix_release();

// Sets the permission bits of a file or folder: mode's read, write and run bits less the
// process's umask (mode's setuid, setgid and sticky are never set; a folder keeps the setgid
// bit it has). A link is not changed.
int unix_setmode(const char* path, uint16_t mode);
// Sets the modification time (seconds since 1970 in UTC) of a file, folder or link itself.
int unix_settime(const char* path, int64_t utc);
// The same three on a file open for writing (a handle of _lcreat), before it is closed: the
// attributes as dos_setfileattr sets them, the mode as unix_setmode, the time as
// unix_settime.
int unix_sethandleattributes(int16_t handle, uint16_t attributes);
int unix_sethandlemode(int16_t handle, uint16_t mode);
int unix_sethandletime(int16_t handle, int64_t utc);
// 1 when what stands at path is neither a file nor a folder: a link (looked at itself, never
// followed), a pipe, a socket or a device; 0 when it is a file or a folder, or nothing stands
// there. Nothing is opened, so a pipe does not wait for a writer.
int unix_isspecial(const char* path);
// 1 when what stands at path is a link that leads nowhere (to nothing, or round a loop of
// links), looked at itself; 0 otherwise. Where links are followed, the DOS services find
// nothing there, though nothing else can be made in its place.
int unix_leadsnowhere(const char* path);
// Makes path a symbolic link holding target, replacing a file (or link) standing there; 0 or
// the DOS error (DosErrTemporaryKept: the folder kept the link's temporary name).
int unix_symlink(const char* path, const char* target);
// An MS-DOS date and time (local time) as seconds since 1970 in UTC.
int64_t unix_fromdostime(uint16_t date, uint16_t time);
// Seconds since 1970 in UTC as the date and time of the host's local zone (TZ), as `ls` and
// `unzip -l` show a file's time: month 1 to 12, day 1 to 31; -1 for a time the host cannot
// convert.
struct UnixLocalTime {
    int year, month, day, hour, minute, second;
};
int unix_tolocaltime(int64_t utc, UnixLocalTime* local);
