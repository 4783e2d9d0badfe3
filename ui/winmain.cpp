// Start-up (temporary until the wizard exists).
#include "archive/state.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int16_t) {
    ResetState();
    sfx.instance = instance;
    return 1;
}
