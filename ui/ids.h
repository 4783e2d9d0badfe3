// The numbers the program's windows share with its resources (ui/resources.cpp) and its tests:
// the wizard's controls, the dialogs and their items, the icon. OK and Cancel of the prompt
// dialogs are the system's IDOK (1) and IDCANCEL (2).
#pragma once
#include <cstdint>

// The wizard's controls, children of the main window.
inline constexpr int16_t IdBack = 100;
inline constexpr int16_t IdNext = 101;
inline constexpr int16_t IdCancel = 102;
inline constexpr int16_t IdText = 103;  // the welcome message, then the destination field
inline constexpr int16_t IdBar = 104;
inline constexpr int16_t IdStatus = 106;

// Resources.
inline constexpr int16_t AppIcon = 100;
inline constexpr int16_t AbortDialog = 107;
inline constexpr int16_t OverwriteDialog = 108;
inline constexpr int16_t PartLocationDialog = 110;
inline constexpr int16_t PasswordDialog = 120;

// Items of the dialogs.
inline constexpr int16_t CancelButton = 108;    // abort dialog: stop the extraction
inline constexpr int16_t ContinueButton = 109;  // abort dialog: go on
inline constexpr int16_t TextField = 111;       // part location and password
inline constexpr int16_t MessageLabel =
    112;  // the question of the overwrite, part and password dialogs
inline constexpr int16_t YesButton = 113;
inline constexpr int16_t YesToAllButton = 114;
inline constexpr int16_t NoButton = 115;
