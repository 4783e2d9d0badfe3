// The fuzz targets' sandbox: one host folder plays every DOS drive the program can reach
// (C: and Z:; no other letter is mapped), and the input is the module C:\SETUP.EXE. Whatever
// the program creates must land below that folder, so a look at it after a run shows every
// write the run made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

constexpr const char ModuleDos[] = "C:\\SETUP.EXE";

// Once per process: the folders, the drive mappings, the module name and TEMP (C:\TEMP).
// The sandbox is a new folder of this process's own (named after its process id) in
// $SFX_FUZZ_TMP when set, else in /dev/shm (or the temp folder); it is removed at exit.
void InitSandbox();
const std::string& DriveC();  // host folder of C:
const std::string& DriveZ();  // host folder of Z:
std::string ModuleHost();

// Writes the input as the module, forgets the layer's cached listings and resets the shared
// state, ready for StartUp.
void LoadModule(const uint8_t* data, size_t size);

// The bytes of a host file (read in one piece: byte-wise reads cost the fuzzer its speed).
std::vector<uint8_t> HostBytes(const std::string& path);

// Every path below a host folder, relative, folders ending in "/", sorted.
std::vector<std::string> Tree(const std::string& folder);
// Removes a host folder and everything below it, read-only entries included.
void RemoveTree(const std::string& host);

// True when the program left a DOS handle open: the next handle it would get is not the one
// the first run got.
bool HandleLeaked();

// A finding: prints the message and aborts, which the fuzzing engine records as a crash.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) fuzz::Fail(__VA_ARGS__);                                                 \
    } while (0)
