// The general heap as the decoder uses it: its state (with the tables) and its window.
//
// Test hook: after FailDecoderAllocationsAfter(n), the allocation n + 1 and every later one
// fail until the hook is set again (-1: never fail). DecoderBlocksInUse counts the blocks
// handed out and not yet released, so a test can see that nothing was left behind.
#pragma once
#include <cstddef>

void* AllocateDecoderBlock(size_t size);  // nullptr when the heap is exhausted
void ReleaseDecoderBlock(void* block);    // nullptr is ignored

void FailDecoderAllocationsAfter(long count);
long DecoderBlocksInUse();
bool DecoderAllocationsLimited();  // the countdown is set
