// The headless presenter: a virtual screen whose input is injected by code. Tests and
// in-process runs drive it through the headless screen (platform/user/headless_screen.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/present/presenter.h"

namespace headless {

// Sets the headless presenter's virtual screen and drops its pending input.
void ResetPresenter(int width, int height, int pixelsPerInch);

// Called when the program waits for input and none is pending. It injects input and returns
// true, or returns false when the user has nothing more to do: every wait then ends as if the
// program had been told to quit, so the run unwinds instead of hanging.
void SetIdleHook(std::function<bool()> hook);
bool Abandoned();  // a wait found no input and no hook to give any
// What the presenter prints about the screen when a wait finds no one to give input.
void SetDescriber(std::string (*describe)());

void Inject(const InputEvent& event);
void InjectKey(uint16_t virtualKey, uint8_t character, bool down);
void InjectMouse(InputEvent::Kind kind, int x, int y);

}  // namespace headless
