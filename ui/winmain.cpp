// Start-up (temporary until the wizard exists): the non-window steps, then what was found.
#include <cstdio>

#include "archive/startup.h"
#include "archive/state.h"
#include "platform/dos.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int16_t) {
    ResetState();
    TrailerResult found = StartUp(instance);
    if (found == TrailerResult::Missing) {
        fprintf(stderr, "%s\n", NoArchiveMessage);
        dos_close(sfx.archiveFile);
        return 0;
    }
    printf("This archive contains %ld file(s) totaling %ld bytes\n",
           static_cast<long>(sfx.entryCount), static_cast<long>(sfx.totalSize));
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    return 1;
}
