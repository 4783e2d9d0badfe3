// The program's resources: icon 100 and the dialogs 107 (abort), 108 (overwrite), 110 (part
// location) and 120 (password). Positions and sizes are dialog units of each dialog's font.
#include "ui/resources.h"

#include "ui/ids.h"

namespace {

constexpr DWORD kDefButton = 0x50010001;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
constexpr DWORD kButton = 0x50010000;     // WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
constexpr DWORD kText = 0x50020000;       // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
constexpr DWORD kIcon = 0x50000003;       // WS_CHILD | WS_VISIBLE | SS_ICON
// The same with SS_EDITCONTROL: a path, which has no space to wrap at, is broken where a line
// ends, as a message box breaks it, rather than cut at the right edge; and SS_NOPREFIX: an '&'
// in a name is drawn as it is, not taken for a mnemonic.
constexpr DWORD kPathText = 0x50022080;
constexpr DWORD kEdit =
    0x50810080;  // WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD kPasswordEdit = 0x508100A0;  // the same with ES_PASSWORD

// WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT: no system menu.
constexpr DWORD kQuestionDialog = 0x90C000C0;
// The same with WS_SYSMENU.
constexpr DWORD kPromptDialog = 0x90C800C0;

const DialogItemResource kAbortItems[] = {
    {ContinueButton, "BUTTON", "&Continue", 50, 80, 50, 14, kDefButton},
    {CancelButton, "BUTTON", "Ca&ncel", 133, 80, 50, 14, kButton},
    {-1, "STATIC", "#100", 11, 10, 18, 20, kIcon},
    {-1, "STATIC", "The archive has not yet been fully extracted.", 45, 16, 173, 14, kText},
    {-1, "STATIC",
     "If you would really like to cancel the extraction, press 'Cancel' below.  If you would "
     "like to continue the extraction, press 'Continue'.",
     12, 45, 210, 30, kText},
};

const DialogItemResource kOverwriteItems[] = {
    {YesButton, "BUTTON", "&Yes", 11, 46, 50, 14, kDefButton},
    {YesToAllButton, "BUTTON", "&Yes to All", 88, 46, 50, 14, kButton},
    {MessageLabel, "STATIC", "", 8, 7, 210, 30, kPathText},
    {NoButton, "BUTTON", "&No", 165, 46, 50, 14, kButton},
};

const DialogItemResource kPartLocationItems[] = {
    {IDOK, "BUTTON", "OK", 28, 76, 50, 14, kDefButton},
    {IDCANCEL, "BUTTON", "Cancel", 113, 76, 50, 14, kButton},
    {MessageLabel, "STATIC", "", 6, 5, 174, 33, kText},
    {TextField, "EDIT", "", 10, 50, 167, 12, kEdit},
};

const DialogItemResource kPasswordItems[] = {
    {TextField, "EDIT", "", 10, 50, 167, 12, kPasswordEdit},
    {IDOK, "BUTTON", "OK", 28, 76, 50, 14, kButton},
    {IDCANCEL, "BUTTON", "Cancel", 113, 76, 50, 14, kButton},
    {MessageLabel, "STATIC", "", 6, 5, 174, 33, kPathText},
};

const DialogResource kDialogs[] = {
    {AbortDialog, kQuestionDialog, 0, 0, 228, 103, "Abort Extraction", 8, "MS Sans Serif", 5,
     kAbortItems},
    {OverwriteDialog, kQuestionDialog, 0, 0, 227, 62, "Confirm Overwrite", 8, "MS Sans Serif", 4,
     kOverwriteItems},
    {PartLocationDialog, kPromptDialog, 0, 0, 187, 95, "Vellorin Self-Extracting Archive", 8,
     "MS Sans Serif", 4, kPartLocationItems},
    {PasswordDialog, kPromptDialog, 0, 0, 187, 95, "Vellorin Self-Extracting Archive", 8,
     "MS Sans Serif", 4, kPasswordItems},
};

// The program icon: an archive box with an arrow into it.
const IconResource kIcons[] = {
    {AppIcon,
     {
         ".............0CCCC0.............", ".............0CCCC0.............",
         ".............0CCCC0.............", ".............0CCCC0.............",
         "..........0CCCCCCCCCC0..........", "...........0CCCCCCCC0...........",
         "............0CCCCCC0............", ".............0CCCC0.............",
         "..0000000000000000000000000000..", "..0BBBBBBBBBBB0770BBBBBBBBBBB0..",
         "..0BBBBBBBBBBB0770BBBBBBBBBBB0..", "..0BBBBBBBBBBB0770BBBBBBBBBBB0..",
         "..0000000000000770000000000000..", "....0BBBBBBBBB0770BBBBBBBBB0....",
         "....0BBBBBBBBB0770BBBBBBBBB0....", "....0BBBBBBBBB0770BBBBBBBBB0....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....033333333307703333333330....",
         "....033333333307703333333330....", "....000000000000000000000000....",
         "................................", "................................",
     }},
};

}  // namespace

const ModuleResources programResources = {4, kDialogs, 1, kIcons};
