// The inflate decoder (RFC 1951) of one entry: reads through the input source, writes through
// WriteOutput. deflate64: the stream is Deflate64 (zip method 9), deflate's variant with a
// 64 KiB window, lengths up to 65538 and distances up to 65536. 1 when the last block was
// decoded, 0 on any failure; 0 with `memoryRefused` set when its state or window could not be
// allocated.
#pragma once
#include "platform/w16types.h"

int16_t InflateEntry(bool deflate64 = false);

// Test hook: the fast path as built for processors without BMI2, whatever this one has.
void InflateWithoutBmi2ForTests(bool without);
