// A private X server for tests that show real windows: Xvfb on a display number it picks
// itself, stopped when the object goes or the test process ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/tempdir.h"

// A screenshot as 0x00RRGGBB pixels.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;                  // 3 bytes a pixel, row by row
    uint32_t at(int x, int y) const;  // 0xFF000000 outside the picture
};

class XServer {
  public:
    explicit XServer(int width = 1024, int height = 768);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& failure() const { return failure_; }  // why it did not start

    // Runs a shell command (xdotool, import...) against this server; its standard output.
    std::string run(const std::string& command, int* status = nullptr) const;
    // The whole screen, saved as a PNG and read back.
    Picture screenshot(const std::string& pngPath) const;
    // The id of the one mapped window with exactly this title ("" when none or several).
    std::string windowNamed(const std::string& title) const;
    // Its position and size on the screen as "x,y wxh" ("" when unknown).
    std::string geometry(const std::string& windowId) const;

  private:
    TempDir dir_;
    FILE* shell_ = nullptr;  // writing end of the pipe that keeps the server
    std::string display_;
    std::string failure_;
};
