// The self-extractor's command line, in unzip's conventions. Without arguments the program
// runs as the archive says (wizard or quiet mode).
#pragma once
#include "archive/trailer.h"

// Reads the host arguments before anything else is done. -1 when the run goes on; otherwise
// the exit code of a run that ends here (help or version shown: 0; a usage error: 2).
int ReadCommandLine();

// After the trailer was read: applies the options to the state (destination, overwriting,
// password, quiet mode) and runs what needs no window (listing, test, unattended extraction).
// -1 when the run goes on as the archive says; otherwise the run's exit code.
int RunCommandLine(TrailerResult trailer);

// On standard error under the program's name: the memory ran out before the run could start
// (or, runEnded, once it had ended).
void ReportMemoryRanOut(bool runEnded);
