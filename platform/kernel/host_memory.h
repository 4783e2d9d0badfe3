// The machine's memory, for decoders whose streams say how much they need: the program
// weighs a stream's demand against it before it allocates; and a reserve for the end of a
// run that ran out of it.
#pragma once
#include <cstdint>

// Bytes of physical memory; W16_MEMORY=<MiB> plays a machine with that much. 0 when the host
// does not say.
uint64_t unix_physicalmemory();

// Memory held for the program to give back once an allocation has failed: what it does then
// to say so and to end its run takes a little of its own. Holding it again after a release
// takes it where the host still gives it.
void unix_holdmemoryreserve();
void unix_releasememoryreserve();
