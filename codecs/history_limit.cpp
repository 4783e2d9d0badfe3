/*
 * Bounds a stream's history by physical memory and, when known, output size.
 */
#include "codecs/history_limit.h"

#include <algorithm>

#include "archive/state.h"
#include "platform/kernel/host_memory.h"

uint64_t HistoryAllowed() {
    uint64_t machine = unix_physicalmemory() / 2;
    if (machine == 0) machine = UINT64_MAX;  // unknown: a failed allocation still says why
    if (!sfx.outputSizeKnown) return machine;
    uint64_t twice = sfx.outputSize > UINT64_MAX / 2 ? UINT64_MAX : 2 * sfx.outputSize;
    // Given enough memory, 10 MiB of output allows 256 MiB, 1 GiB allows 2 GiB.
    return std::min(machine, std::max(twice, HistoryFloor));
}
