#include "archive/questions.h"

#include "platform/windows.h"

// A quit taken here belongs to the message loop that runs once the work has returned: it is
// posted again, and the pump stops, since the quit would come straight back.
void PumpMessages() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int16_t>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
