/*
 * Takes the memory size from the environment or else from sysconf, and keeps one heap block in
 * reserve.
 */
#include "platform/kernel/host_memory.h"

#include <unistd.h>

#include <cstdlib>

uint64_t unix_physicalmemory() {
    if (const char* setting = getenv("W16_MEMORY"); setting && *setting) {
        char* end;
        unsigned long long mib = strtoull(setting, &end, 10);
        // Below 2^44 MiB the shift cannot overflow 64 bits: 512 gives 536870912. Trailing text or
        // a larger number falls through to the host's figure.
        if (*end == 0 && mib < (uint64_t{1} << 44)) return mib << 20;
    }
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

namespace {
constexpr size_t ReserveSize = 256 * 1024;
void* reserve = nullptr;
}  // namespace

void unix_holdmemoryreserve() {
    if (!reserve) reserve = malloc(ReserveSize);
}

void unix_releasememoryreserve() {
    free(reserve);
    // Null lets a repeated release do nothing and a later hold allocate again.
    reserve = nullptr;
}
