// Keys of the X keyboard as Windows virtual keys, and the characters Windows types for them.
#pragma once
#include <cstdint>

// The modifier bits of a key event's state.
enum : uint16_t {
    kShiftMask = 1,
    kLockMask = 2,
    kControlMask = 4,
    kMod1Mask = 8,  // Alt
    kMod2Mask = 16  // Num Lock
};

// The keysym a key types in the given state (Shift, Caps Lock and Num Lock applied), from the
// keysyms of its keycode in the core keyboard map; 0 for none.
uint32_t KeysymOf(const uint32_t* keysyms, int count, uint16_t state);

// 0 for a key that has no virtual key here. `plain` is the keysym of the key without
// modifiers.
uint16_t VirtualKeyOf(uint8_t keycode, uint32_t plain);

// The character (a Unicode code point) a key down types, 0 when it types none. `typed` is the
// keysym in the event's state.
uint32_t CharacterOf(uint16_t virtualKey, uint32_t typed, uint16_t state);
