// Without a display the program runs on as long as it shows nothing; the first window it must
// show, or the first wait for its user, ends it at once with a message and its own exit code
// instead of a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/present/native.h"
#include "platform/windows.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void StartWithout(const char* display) {
    if (display)
        setenv("DISPLAY", display, 1);
    else
        unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    InstallHostPresenter("setup.exe");
}

void ShowAWindowAndWait() {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    HWND w = CreateWindow("Plain", "Vellorin Self-Extracting Archive", WS_POPUP | WS_CAPTION, 0, 0,
                          200, 100, 0, 0, 1, nullptr);
    ShowWindow(w, SW_SHOW);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
}

TEST(NoDisplayTest, TheFirstWindowShownEndsTheProgramWithAMessage) {
    EXPECT_EXIT(
        {
            StartWithout(nullptr);
            ShowAWindowAndWait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(NoDisplayExitCode),
        "^setup\\.exe: cannot show the window \"Vellorin Self-Extracting Archive\": no display is "
        "available "
        "\\(DISPLAY and WAYLAND_DISPLAY are not set\\)\\.\n$");
}

TEST(NoDisplayTest, ADisplayThatCannotBeOpenedCountsAsNone) {
    EXPECT_EXIT(
        {
            StartWithout(":97531");
            ShowAWindowAndWait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(NoDisplayExitCode),
        "no display is available \\(the display :97531 cannot be opened");
}

TEST(NoDisplayTest, WorkThatShowsNothingGoesOnUntilTheProgramWaitsForItsUser) {
    EXPECT_EXIT(
        {
            StartWithout(nullptr);
            // A quiet extraction pumps its queue now and then: nothing happens.
            MSG msg;
            for (int i = 0; i < 3; i++)
                if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) std::exit(3);
            std::fprintf(stderr, "pumped without a window\n");
            GetMessage(&msg, 0, 0, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(NoDisplayExitCode),
        "^pumped without a window\nsetup\\.exe: the program waits for its user, and no display is "
        "available");
}

}  // namespace
