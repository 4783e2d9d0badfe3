// What the extraction asks its user, and the message pump it runs while it works: declared
// here for archive/ and volumes/, answered by the program's windows (ui/dialogs.cpp,
// ui/prompts.cpp), so the extraction needs nothing of them.
#pragma once
#include "platform/w16types.h"

// Whether an existing file (the path in `destDir`) is replaced: 0 yes, 1 no, 2 yes to all,
// 3 not replaced because nobody could be asked (no display), so the entry is not extracted.
constexpr int16_t OverwriteUnanswered = 3;
int16_t AskOverwrite();

// The next disk of a set in drive A or B (drive 0 = A). False when the user cancels, which
// also sets `cancelRequested`, or when nobody can be asked (no display): the set ends there.
bool PromptForDisk(uint16_t number, uint16_t drive);
// The folder or file of part `number`; location (300 bytes) holds the suggestion and gets the
// answer. False when the user cancels (the set ends quietly).
bool PromptForPartLocation(char* location, uint16_t number);
// The password of the entry named; result: 300 bytes. False when the user cancels, which also
// stops the run (`cancelRequested`), or when nobody can be asked (no display, a password given
// on the command line): the entry is then not extracted and the run goes on.
bool PromptForPassword(const char* entryName, char* result);

// Dispatches every waiting message of the thread and returns when the queue is empty, or at a
// quit, which it posts again for the message loop.
void PumpMessages();
