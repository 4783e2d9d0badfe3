// The Windows kernel's file functions and process information, and the keyboard driver's
// OemToAnsi. Names given to the _l* calls are in the ANSI code page, UTF-8 here.
#pragma once
#include "platform/w16types.h"

HFILE _lopen(const char* path, int mode);        // OF_READ (0); HFILE_ERROR on failure
HFILE _lcreat(const char* path, int attribute);  // creates or truncates; HFILE_ERROR on failure
int64_t _llseek(HFILE file, int64_t offset, int origin);   // 64-bit offsets on this host
UINT _lwrite(HFILE file, const void* buffer, UINT count);  // count written
UINT _lread(HFILE file, void* buffer, UINT count);
// The same with 32-bit counts, for blocks beyond 64 KiB; HFILE_ERROR (-1) on failure.
LONG _hwrite(HFILE file, const void* buffer, LONG count);
LONG _hread(HFILE file, void* buffer, LONG count);
HFILE _lclose(HFILE file);

#define OF_READ 0

// The module's own file as a DOS path ("C:\home\u\setup.exe"); W16_MODULE overrides the
// host path (tests run a program file that is not the test binary).
int GetModuleFileName(HINSTANCE instance, char* buffer, int size);
// Low byte: major version, high byte: minor version (3.95 by default; W16_WINVER=3.10).
DWORD GetVersion();
// Converts a string from the OEM to the ANSI code page, in place if both point to the same
// buffer. Both are UTF-8 on this host, so the string stays as it is.
void OemToAnsi(const char* oem, char* ansi);
void AnsiToOem(const char* ansi, char* oem);
