#include "archive/startup.h"

#include <cstring>

#include "archive/paths.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"

const char* NothingToRunMessage(TrailerResult trailer) {
    if (trailer == TrailerResult::Missing) return NoArchiveMessage;
    if (trailer == TrailerResult::LaterPart) return LaterPartMessage;
    // A file that cannot be opened (no read permission, a folder name DOS cannot spell)
    // holds nothing this run could extract, and must not pass for an empty archive.
    if (trailer == TrailerResult::Unreadable || trailer == TrailerResult::NotOpened)
        return UnreadableArchiveMessage;
    return nullptr;
}

void StartUpState(HINSTANCE instance) {
    sfx.password[0] = 0;
    sfx.instance = instance;
    // Long names from Windows 3.95 (the 16-bit side of Windows 95) on.
    DWORD version = GetVersion();
    int major = version & 0xFF, minor = (version >> 8) & 0xFF;
    sfx.longNames = (major != 3 || minor > 11) ? 1 : 0;
}

void TakeModulePath() { GetModuleFileName(sfx.instance, sfx.exePath, sizeof sfx.exePath); }

void ChooseDefaultDestination() {
    const char* temp = nullptr;
    if (sfx.defaultDest[0] == 0 && !sfx.quietMode) temp = dos_getenv("TEMP");
    if (sfx.defaultDest[0]) {
        CopyString(sfx.destDir, sfx.defaultDest, sizeof sfx.destDir);
        UseBackslashes(sfx.destDir);  // a builder's C:/APP
    } else if (sfx.quietMode)
        CopyString(sfx.destDir, ".", sizeof sfx.destDir);
    else if (temp && *temp && strlen(temp) < sizeof sfx.destDir)
        CopyString(sfx.destDir, temp, sizeof sfx.destDir);
    else
        CopyString(sfx.destDir, "C:\\", sizeof sfx.destDir);
}
