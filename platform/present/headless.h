// The headless screen: a virtual screen whose input is injected by code. Tests and in-process
// runs use it to look at the windows and act as the user would.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/present/presenter.h"
#include "platform/windows.h"

namespace headless {

// Destroys every window, empties the queue and the input, forgets registered classes, and
// sets the virtual screen (640 x 480 at 96 pixels per inch unless told otherwise).
void Reset(int width = 640, int height = 480, int pixelsPerInch = 96);

// Called when the program waits for input and none is pending. It injects input and returns
// true, or returns false when the user has nothing more to do: every wait then ends as if the
// program had been told to quit, so the run unwinds instead of hanging.
void SetIdleHook(std::function<bool()> hook);
bool Abandoned();  // a wait found no input and no hook to give any

void Inject(const InputEvent& event);
void InjectKey(uint16_t virtualKey, uint8_t character, bool down);
void InjectMouse(InputEvent::Kind kind, int x, int y);

// The composed screen (or one top-level window) as 0x00RRGGBB pixels.
uint32_t ScreenPixel(int x, int y);
bool SaveScreenPng(const std::string& path);
bool SaveWindowPng(HWND window, const std::string& path);  // one top-level window, frame included

// What is on the screen, window by window, with the focus and the controls' texts.
std::string DescribeScreen();

// Live GDI objects (pens, brushes, fonts) and device contexts, for leak checks.
int LiveGdiObjects();
int LiveDeviceContexts();

// The last ShellExecute call, for tests.
struct ShellCall {
    std::string operation, file, parameters, directory;
    int show;
    int count;
};
const ShellCall& LastShellExecute();

}  // namespace headless
