#include "inflate/decoder_heap.h"

#include <atomic>
#include <cstdlib>

namespace {
// Test hooks only; the program itself never sets the countdown. The count is shared with
// the threads that decode ahead.
long allocationsLeft = -1;
std::atomic<long> blocksInUse{0};
}  // namespace

void* AllocateDecoderBlock(size_t size) {
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) allocationsLeft--;
    void* block = malloc(size);
    if (block) blocksInUse++;
    return block;
}

void ReleaseDecoderBlock(void* block) {
    if (!block) return;
    blocksInUse--;
    free(block);
}

void FailDecoderAllocationsAfter(long count) { allocationsLeft = count; }

long DecoderBlocksInUse() { return blocksInUse; }

bool DecoderAllocationsLimited() { return allocationsLeft >= 0; }
