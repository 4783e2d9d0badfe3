// The machine's memory, for decoders whose streams say how much they need: the program
// weighs a stream's demand against it before it allocates.
#pragma once
#include <cstdint>

// Bytes of physical memory; W16_MEMORY=<MiB> plays a machine with that much. 0 when the host
// does not say.
uint64_t unix_physicalmemory();
