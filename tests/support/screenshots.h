// Screenshots of the headless screen, saved as PNG files for people to look at.
#pragma once
#include <string>

#include "platform/user/headless_screen.h"

namespace headless {
bool SaveScreenPng(const std::string& path);
bool SaveWindowPng(HWND window, const std::string& path);  // one top-level window, frame included
}  // namespace headless
