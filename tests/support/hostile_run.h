// The whole program run in-process on a self-extractor that may be damaged or hostile. A
// sandbox folder plays every drive the program can reach (C: and Z:; TEMP is C:\TEMP), the
// file is the module C:\SETUP.EXE, and the user declines every question (No, else Cancel,
// else OK), typing a password once when given one. The run reports what the user was shown
// and every path it made, sorted into those below the destination the program chose and
// those outside it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"

struct HostileRun {
    int result = -1;                   // WinMain's
    std::string destination;           // the destination's host folder, relative to the sandbox
    std::vector<std::string> shown;    // each screen the user answered
    std::vector<std::string> created;  // made by the run, relative to the sandbox
    std::vector<std::string> outside;  // of those, the ones not below the destination
    int answers = 0;
    bool gaveUp = false;  // the program kept asking beyond any sane number
    bool moduleChanged = false;

    bool Showed(const std::string& text) const;  // some screen held the text
    // Files below the destination, relative to it, with their contents.
    std::vector<std::pair<std::string, std::string>> files;
};

class HostileSandbox {
  public:
    HostileSandbox();
    ~HostileSandbox();
    HostileSandbox(const HostileSandbox&) = delete;
    HostileSandbox& operator=(const HostileSandbox&) = delete;

    const std::string& root() const { return dir_.path(); }
    std::string driveC() const { return dir_.path() + "/c"; }
    // Runs the file as the program. The sandbox is emptied first; `prepare` then sets up
    // what should exist before the run (it counts as no write of the run); `atStart` is called
    // as the program starts, after the sandbox's own look at its destination (to arm the file
    // services' faults on the program's calls alone).
    HostileRun Run(const std::vector<uint8_t>& exe, const std::string& password = "",
                   const std::function<void()>& prepare = nullptr,
                   const std::function<void()>& atStart = nullptr);

  private:
    TempDir dir_;
};
