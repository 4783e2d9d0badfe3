// Keys of the host's keyboard as Windows virtual keys, and the characters Windows types for
// keys whose text the host does not report (Enter, Tab, Backspace, Escape, Ctrl and Alt with a
// letter).
#pragma once
#include <SDL.h>

#include <cstdint>

// 0 for a key that has no virtual key here.
uint16_t VirtualKeyOf(const SDL_Keysym& key);

// The character a key down types when the host sends no text for it (ASCII);
// 0 when it types none.
uint8_t CharacterWithoutText(const SDL_Keysym& key);
