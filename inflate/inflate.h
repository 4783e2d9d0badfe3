// The inflate decoder (RFC 1951) of one entry: reads through the input source, writes through
// WriteOutput. 1 when the last block was decoded, 0 on any failure.
#pragma once
#include "platform/w16types.h"

int16_t InflateEntry();
