// The builder's inputs (stub, zip, text file), each read whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file at path; false with the reason (no such file, a folder, a read
// error) in *why.
bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

// True when both paths name one existing file (the same inode, whatever the spelling).
bool SameFile(const std::string& a, const std::string& b);
