// The US keyboard's virtual keys: letters follow the layout (the key that types 'a' is 'A'),
// digits and punctuation follow the key's place, as the Windows keyboard drivers do.
#include "platform/present/sdl_keys.h"

namespace {

// Turns an SDL key event into a Windows virtual key, and into the character the key types when SDL
// reports no text. VirtualKeyOf decides by order: letters by keycode, then places by scancode,
// then function keys and named keys by keycode. CharacterWithoutText settles a few fixed keys
// itself and derives the rest from the virtual key and the modifiers. No state is kept between
// calls, and 0 means no result in both.
struct ScancodeKey {
    SDL_Scancode scancode;
    uint16_t virtualKey;
};

const ScancodeKey kByPlace[] = {
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_1, 0x61},
    {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63},
    {SDL_SCANCODE_KP_4, 0x64},
    {SDL_SCANCODE_KP_5, 0x65},
    {SDL_SCANCODE_KP_6, 0x66},
    {SDL_SCANCODE_KP_7, 0x67},
    {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
};

}  // namespace

uint16_t VirtualKeyOf(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    // Letters must come before the table: on a French layout the key that types 'm' sits at the
    // semicolon's place and has to give 'M', not 0xBA.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint16_t>('A' + (k - SDLK_a));
    // The French key at the place of 1 has the keycode '&', yet its scancode matches here and
    // gives '1'.
    for (const ScancodeKey& s : kByPlace)
        if (s.scancode == key.scancode) return s.virtualKey;
    // F5 gives 0x70 + 4 = 0x74; F13 and above fall through to 0.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<uint16_t>(0x70 + (k - SDLK_F1));
    switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    default: return 0;
    }
}

uint8_t CharacterWithoutText(const SDL_Keysym& key) {
    // Tested before any modifier, so Ctrl+Enter still gives '\r'.
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return '\r';
    case SDLK_TAB: return '\t';
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_ESCAPE: return 0x1B;
    default: break;
    }
    uint16_t vk = VirtualKeyOf(key);
    bool letter = vk >= 'A' && vk <= 'Z';
    // Keypad digits are 0x60 to 0x69, outside both ranges, so they yield 0 even with Alt.
    bool digit = vk >= '0' && vk <= '9';
    // Ctrl+C gives 'C' - 'A' + 1 = 3. With Alt also down the letter goes to the branch below.
    if ((key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT) && letter)
        return static_cast<uint8_t>(vk - 'A' + 1);
    // Alt with a letter or digit: the character of the key, which the dialog manager matches
    // against the mnemonics.
    if ((key.mod & KMOD_ALT) && (letter || digit)) {
        if (digit) return static_cast<uint8_t>(vk);
        // Only Shift picks the case; Caps Lock is ignored.
        return static_cast<uint8_t>((key.mod & KMOD_SHIFT) ? vk : vk - 'A' + 'a');
    }
    return 0;
}
