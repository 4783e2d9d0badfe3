// The headless screen: the windows on the headless presenter, looked at and acted on by code.
// Tests and in-process runs use it to see what the user would see and act as the user would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/present/headless.h"
#include "platform/windows.h"

namespace headless {

// Destroys every window, empties the queue and the input, forgets registered classes, and
// sets the virtual screen (640 x 480 at 96 pixels per inch unless told otherwise).
void Reset(int width = 640, int height = 480, int pixelsPerInch = 96);

// The composed screen (or one top-level window) as 0x00RRGGBB pixels.
uint32_t ScreenPixel(int x, int y);
std::vector<uint32_t> ComposeScreen(int* width, int* height);
const Framebuffer* WindowPixels(HWND window);  // one top-level window, frame included; or null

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
