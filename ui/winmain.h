// The program's entry point, for the host's main and for tests that run the whole program.
#pragma once
#include "platform/w16types.h"

// What WinMain returns, the program's exit code.
enum : int {
    ExitExtracted = 0,        // the extraction ran to its end and extracted every entry
    ExitCancelled = 1,        // the user cancelled, or closed the program before the end
    ExitNothingToRun = 2,     // no archive in the file, no window could be made, no display
    ExitNotAllExtracted = 3,  // the extraction ran to its end, but some entries were not extracted
};

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);
