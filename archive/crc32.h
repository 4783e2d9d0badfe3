// CRC-32 of the bytes written for an entry, sixteen bytes a step (slicing by 16).
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC-32 of the bytes seen so far (crc, 0 for none) extended over size more bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);
