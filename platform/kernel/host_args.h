// The host's side of a run started from a command line: the arguments the program was given,
// its standard streams, and files and folders named on the command line by host paths.
#pragma once
#include <cstddef>

// Stored by the host entry before WinMain: the arguments after the program's own name.
void SetHostArguments(int count, const char* const* arguments);
int HostArgumentCount();
const char* HostArgument(int index);  // nullptr past the last

// Writes text in the DOS code page to standard output (stream 1) or standard error (2) as
// the host's UTF-8.
void HostPrint(int stream, const char* text);
// Whether a write to standard output has failed (a full disk, /dev/full, a closed pipe while
// SIGPIPE is ignored); reason gets the host's words for the first failure.
bool HostOutputFailed(char* reason, size_t size);
// Each control character of text (bytes below 32 and 127, and the C1 controls U+0080 to
// U+009F) replaced by "?", as a terminal should see a name: a newline or an escape sequence
// in an entry's name must not forge lines or move the cursor. The text's new length (a C1
// control's two bytes become one "?").
size_t HideControlBytes(char* text);

// The first line of a host file ("-": standard input) without its line end, at most size - 1
// bytes, in the DOS code page; -1 when it cannot be read (reason then gets the host's words
// for why), -2 when it is longer than that.
int HostReadLine(const char* hostPath, char* buffer, int size, char* reason, size_t reasonSize);

// The DOS path of a host path (a relative one from the host's current folder, "" that
// folder), made whole even when its last folders do not exist yet; a ".." in it leads where
// the host takes it (the parent of the folder a link leads to). False when no drive holds it,
// a name has no DOS form, or it does not fit size bytes.
bool HostPathToDos(const char* hostPath, char* dos, int size);

// Whether the host's current folder has no path to name it by (removed since the program was
// started in it, or deeper than a host path reaches): a relative path then leads nowhere.
bool CurrentFolderUnnamed();

// The host path of a DOS path, whose last name need not exist. False when it does not
// resolve or does not fit size bytes.
bool DosPathToHost(const char* dosPath, char* host, int size);
