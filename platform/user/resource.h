// The module's resources as the resource compiler would lay them out: dialog templates and
// icons, found by number. The program registers its own at start-up; the layer's DialogBox and
// LoadIcon look there.
#pragma once
#include "platform/windows.h"

struct DialogItemResource {
    int16_t id;
    const char* className;  // "BUTTON", "EDIT", "STATIC"
    const char* text;       // for SS_ICON the icon's number as "#100"
    int16_t x, y, cx, cy;   // dialog units
    DWORD style;
};

struct DialogResource {
    int16_t number;
    DWORD style;
    int16_t x, y, cx, cy;  // dialog units
    const char* caption;
    int16_t pointSize;  // with DS_SETFONT
    const char* faceName;
    int16_t itemCount;
    const DialogItemResource* items;
};

// 32 x 32 pixels, 16 colours: each row is 32 characters, a hexadecimal digit giving the
// colour of the standard palette (0 black, 1 dark red, 2 dark green, 3 olive, 4 navy,
// 5 purple, 6 teal, 7 grey, 8 dark grey, 9 red, A green, B yellow, C blue, D magenta,
// E cyan, F white) or '.' for transparent.
struct IconResource {
    int16_t number;
    const char* rows[32];
};

struct ModuleResources {
    int16_t dialogCount;
    const DialogResource* dialogs;
    int16_t iconCount;
    const IconResource* icons;
};

// The program's resources, registered before its first dialog or icon; nullptr: none.
void RegisterModuleResources(const ModuleResources* resources);

const DialogResource* FindDialogResource(int16_t number);
