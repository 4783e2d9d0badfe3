// The program's entry point, for the host's main and for tests that run the whole program.
#pragma once
#include "platform/w16types.h"

// What WinMain returns, the program's exit code.
enum : int {
    ExitClassNotRegistered = 0,  // nothing was shown
    ExitRan = 1,                 // the program ran to its end, whatever the user chose
    ExitNothingToRun = 2,        // no archive in the file, or no main window could be made
};

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);
