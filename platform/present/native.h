// The presenters of the host: the native one, which shows every top-level window of the layer
// as a window of its own on the desktop, and the choice between it and no display at all.
#pragma once
#include <string>

#include "platform/present/presenter.h"

// Opens the X display the environment names (DISPLAY; a Wayland desktop through XWayland) and
// returns its presenter, or nullptr with the reason in *why when there is none to reach.
Presenter* OpenNativePresenter(std::string* why);
void CloseNativePresenter();  // closes its windows and the display

// The exit code of a program that had to show a window and found no display.
constexpr int NoDisplayExitCode = 2;

// Start-up of the stub: installs the native presenter when a display is reachable. Otherwise
// the program runs on without one as long as it shows nothing (quiet mode; message boxes and
// dialogs tell their text on standard error, as the presenter cannot show them); the first
// other window it must show, or the first wait for the user, ends it at once with a message
// on standard error naming `programName` and the window, and NoDisplayExitCode.
void InstallHostPresenter(const char* programName);

// For a run that nobody watches: from now on the program shows no window even where a display
// is reachable, as if there were none (message boxes and dialogs tell their text on standard
// error and take the answer that changes nothing); `reason` ends the message of a window it
// would have to show.
void LeaveDisplay(const char* reason);
