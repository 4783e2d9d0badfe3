// How much history (an LZMA or XZ dictionary, a Zstandard window) a stream of the current
// entry may keep. No stream needs more history than its output: a dictionary beyond the
// entry's uncompressed size holds nothing a match can reach. A stream's header can state
// only some sizes (powers of two and steps between), and the tools that fit a dictionary to
// a file round it up to one of them, so up to twice the entry's size is allowed, and at least
// the 256 MiB that covers every preset of xz, 7-Zip and zstd (zstd --long=28) on a small
// file. Never more than half the machine's physical memory: a hostile header's size (up to
// 4 GiB) on an entry that claims to be as large must not take what the machine cannot give.
#pragma once
#include <cstdint>

constexpr uint64_t HistoryFloor = uint64_t{256} << 20;

// The bound for the current entry, from its uncompressed size when the headers give it.
uint64_t HistoryAllowed();
