// The program's start-up, one sequence for WinMain and for every in-process run (tests, fuzz
// targets, benchmarks): resources, state, drawing objects and measurements, the module's path,
// the trailer and directory, the initial destination, the heading font.
#pragma once
#include "archive/startup.h"
#include "archive/trailer.h"
#include "platform/w16types.h"

// Starts from an empty state (ResetState): a caller that ran before ends its run first.
TrailerResult StartUp(HINSTANCE instance);
// Deletes the drawing objects, closes the archive and resets the state (scrubbing the password).
void EndRun();
