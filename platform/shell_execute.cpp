// ShellExecute: the host has no shell to hand documents to, so the call is recorded (tests
// read it through the headless screen) and reported as started.
#include "platform/headless.h"

namespace {
headless::ShellCall last{};
}

const headless::ShellCall& LastShellCall() { return last; }

HINSTANCE ShellExecute(HWND, const char* operation, const char* file, const char* parameters,
                       const char* directory, int16_t show) {
    int count = last.count + 1;
    last = headless::ShellCall{operation ? operation : "", file ? file : "", parameters ? parameters : "",
                               directory ? directory : "", show, count};
    return 33;  // above 32: success
}
