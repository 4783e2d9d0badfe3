// The archive's steps of start-up; the whole sequence, with the window steps between them, is
// StartUp (ui/startup.h).
#pragma once
#include "archive/trailer.h"
#include "platform/w16types.h"

// Shown (and the program ends) when the stub's file holds no trailer.
inline constexpr const char NoArchiveMessage[] =
    "This program holds no archive to extract.  The file may be incomplete or damaged.";
// Shown (and the program ends) when a read of the trailer fails.
inline constexpr const char UnreadableArchiveMessage[] =
    "The archive in this program could not be read.  The file may be damaged or no longer "
    "reachable.";
// Shown (and the program ends) when the file is a later volume of a set.
inline constexpr const char LaterPartMessage[] =
    "This file is a later part of a multi-part archive.  Run its first part to extract it.";
// Shown before the run goes on when the zip directory is missing or cut short.
inline constexpr const char DamagedArchiveMessage[] =
    "The archive in this program is damaged or incomplete; not every file can be extracted.";

// The message that ends the run for what the trailer reader found, or nullptr when the run
// goes on.
const char* NothingToRunMessage(TrailerResult trailer);

// Empties `password`, stores `instance` and sets `longNames` from the Windows version.
void StartUpState(HINSTANCE instance);
// `exePath` = the module's file name.
void TakeModulePath();
// The initial `destDir`: `defaultDest`, else "." in quiet mode, else TEMP, else "C:\". A TEMP
// value that does not fit the buffer is refused, since a cut path names another folder.
void ChooseDefaultDestination();
