// Archive fixtures: zips made by real tools, stand-in stubs, the builder and the stub run as
// programs, and the shared state loaded from a self-extractor file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/trailer.h"

std::string BuildPath(const std::string& name);  // a file in the build folder

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command; returns its standard output and sets *status to its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::string Quote(const std::string& text);

// Runs a Python script (zipfile and friends) with the given arguments; true on success.
bool RunPython(const std::string& script, const std::string& args = "");

// A stand-in stub: an MZ image of the given size (at least 512 bytes) whose header spans 32
// paragraphs, zero-filled, with 0x99 at the given offsets.
std::vector<uint8_t> FakeStub(size_t size, const std::vector<size_t>& strays = {});

// Runs build/mksfx with the arguments; returns its exit status (its messages in *output).
int RunMksfx(const std::string& args, std::string* output = nullptr);

// The trailer body as the builder writes it: options, then the four strings with their NULs.
std::vector<uint8_t> TrailerBody(uint8_t confirm, uint8_t quiet, uint8_t multi,
                                 const std::vector<std::string>& strings);
std::vector<uint8_t> MagicBytes();

// Resets the shared state and runs the start-up steps on the file as the module.
TrailerResult StartUpOn(const std::string& hostPath);
// Closes the archive the start-up left open.
void CloseArchive();
