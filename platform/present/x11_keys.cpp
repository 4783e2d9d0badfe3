// The US keyboard's virtual keys: letters follow the layout (the key that types 'a' is 'A'),
// digits and punctuation follow the key's place, as the Windows keyboard drivers do. The place
// is the keycode of a PC keyboard as X servers number them on Linux (the evdev code plus 8).
#include "platform/present/x11_keys.h"

#include <algorithm>
#include <iterator>

#include "platform/present/x11_keysyms.h"

namespace {

struct PlaceKey {
    uint8_t keycode;
    uint16_t virtualKey;
};

const PlaceKey kByPlace[] = {
    {10, '1'},  {11, '2'},  {12, '3'},  {13, '4'},  {14, '5'},   {15, '6'},  {16, '7'},  {17, '8'},
    {18, '9'},  {19, '0'},  {20, 0xBD}, {21, 0xBB}, {34, 0xDB},  {35, 0xDD}, {47, 0xBA}, {48, 0xDE},
    {49, 0xC0}, {51, 0xDC}, {59, 0xBC}, {60, 0xBE}, {61, 0xBF},  {94, 0xE2}, {90, 0x60}, {87, 0x61},
    {88, 0x62}, {89, 0x63}, {83, 0x64}, {84, 0x65}, {85, 0x66},  {79, 0x67}, {80, 0x68}, {81, 0x69},
    {63, 0x6A}, {86, 0x6B}, {82, 0x6D}, {91, 0x6E}, {106, 0x6F},
};

struct NamedKey {
    uint32_t keysym;
    uint16_t virtualKey;
};

const NamedKey kNamed[] = {
    {0xFF08, 0x08}, {0xFF09, 0x09}, {0xFE20, 0x09}, {0xFF0D, 0x0D}, {0xFF8D, 0x0D}, {0xFFE1, 0x10},
    {0xFFE2, 0x10}, {0xFFE3, 0x11}, {0xFFE4, 0x11}, {0xFFE9, 0x12}, {0xFFEA, 0x12}, {0xFE03, 0x12},
    {0xFF13, 0x13}, {0xFFE5, 0x14}, {0xFF1B, 0x1B}, {0x0020, 0x20}, {0xFF55, 0x21}, {0xFF56, 0x22},
    {0xFF57, 0x23}, {0xFF50, 0x24}, {0xFF51, 0x25}, {0xFF52, 0x26}, {0xFF53, 0x27}, {0xFF54, 0x28},
    {0xFF61, 0x2C}, {0xFF63, 0x2D}, {0xFFFF, 0x2E}, {0xFF7F, 0x90}, {0xFF14, 0x91},
};

bool Keypad(uint32_t keysym) { return keysym >= 0xFF80 && keysym <= 0xFFBD; }

uint32_t Lower(uint32_t k) {
    if ((k >= 'A' && k <= 'Z') || (k >= 0xC0 && k <= 0xDE && k != 0xD7)) return k + 0x20;
    return k;
}
uint32_t Upper(uint32_t k) {
    if ((k >= 'a' && k <= 'z') || (k >= 0xE0 && k <= 0xFE && k != 0xF7)) return k - 0x20;
    return k;
}

}  // namespace

uint32_t KeysymOf(const uint32_t* keysyms, int count, uint16_t state) {
    if (count <= 0) return 0;
    uint32_t lower = keysyms[0], upper = count > 1 ? keysyms[1] : 0;
    if (upper == 0) {  // one keysym: a letter stands for both cases
        upper = Upper(lower);
        lower = Lower(lower);
    }
    if ((state & kMod2Mask) && Keypad(upper)) return (state & kShiftMask) ? lower : upper;
    uint32_t k = (state & kShiftMask) ? upper : lower;
    if ((state & kLockMask) && !(state & kShiftMask)) k = Upper(k);
    return k;
}

uint16_t VirtualKeyOf(uint8_t keycode, uint32_t plain) {
    uint32_t k = Lower(plain);
    if (k >= 'a' && k <= 'z') return static_cast<uint16_t>('A' + (k - 'a'));
    for (const PlaceKey& p : kByPlace)
        if (p.keycode == keycode) return p.virtualKey;
    if (k >= '0' && k <= '9') return static_cast<uint16_t>(k);
    if (k >= 0xFFBE && k <= 0xFFC9) return static_cast<uint16_t>(0x70 + (k - 0xFFBE));  // F1-F12
    for (const NamedKey& n : kNamed)
        if (n.keysym == k) return n.virtualKey;
    return 0;
}

uint32_t CharacterOf(uint16_t vk, uint32_t typed, uint16_t state) {
    switch (typed) {
    case 0xFF0D:
    case 0xFF8D: return '\r';
    case 0xFF09:
    case 0xFE20: return '\t';
    case 0xFF08: return 0x08;
    case 0xFF1B: return 0x1B;
    default: break;
    }
    bool letter = vk >= 'A' && vk <= 'Z';
    bool digit = vk >= '0' && vk <= '9';
    bool ctrl = state & kControlMask, alt = state & kMod1Mask;
    if (ctrl && !alt) return letter ? static_cast<uint32_t>(vk - 'A' + 1) : 0;
    // Alt with a letter or digit: the character of the key, which the dialog manager matches
    // against the mnemonics.
    if (alt) {
        if (digit) return vk;
        if (letter) return (state & kShiftMask) ? vk : static_cast<uint32_t>(vk - 'A' + 'a');
        return 0;
    }
    if (typed >= 0xFFAA && typed <= 0xFFB9) {  // the keypad's digits and operators
        static const char kKeypad[] = "*+,-./0123456789";
        return static_cast<uint32_t>(kKeypad[typed - 0xFFAA]);
    }
    if ((typed >= 0x20 && typed <= 0x7E) || (typed >= 0xA0 && typed <= 0xFF)) return typed;
    if (typed >= 0x01000100 && typed <= 0x0110FFFF) return typed - 0x01000000;
    const KeysymCharacter* end = std::end(kLegacyKeysyms);
    const KeysymCharacter* k =
        std::lower_bound(std::begin(kLegacyKeysyms), end, typed,
                         [](const KeysymCharacter& a, uint32_t b) { return a.keysym < b; });
    return k != end && k->keysym == typed ? k->codePoint : 0;
}
