// The builder's inputs (stub, zip, text file), each read whole.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

// The regular file at path opened for reading, st its status: only a regular file is opened,
// and without waiting, since a FIFO put in its place between the look and the open would
// block a plain open until something writes to it. -1 when it cannot be looked at or opened
// (errno tells why), -2 when something else stands there (st tells what).
int OpenRegularFile(const std::string& path, struct stat* st);

// Reads the regular file at path; false with the reason (no such file, a folder, a read
// error) in *why.
bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

// True when both paths name one existing file (the same inode, whatever the spelling).
bool SameFile(const std::string& a, const std::string& b);
