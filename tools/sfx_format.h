// The self-extractor's file layout as the builder writes it: the stub (with the volume
// fields in its header area), the trailer magic, three option bytes, four NUL-terminated
// strings, then the zip archive with every stored offset absolute in the combined file.
#pragma once
#include <cstdint>

namespace sfxfile {

inline constexpr uint8_t Magic[8] = {0x99, 0x1A, 0xB2, 0x7C, 0xEE, 0xF6, 0xD9, 0x42};
constexpr uint32_t VolumeNumberOffset = 0x1E0;  // 16 bits, little-endian
constexpr uint32_t MoreVolumesOffset = 0x1E2;   // 1 byte
// Every volume of a set made here carries the set's identifier, so that the stub takes no
// other set's volume for one of its own: SetTag at 0x1E3, then the identifier (32 bits,
// little-endian) at 0x1E4.
constexpr uint32_t SetTagOffset = 0x1E3;
constexpr uint32_t SetIdOffset = 0x1E4;
constexpr uint8_t SetTag = 0xB3;
constexpr uint32_t VolumeFieldsEnd = 0x1E8;  // the fields span 0x1E0 to here
constexpr uint32_t StringsWindow = 1700;     // the stub reads the four strings from this many

// Capacities of the stub's buffers, the NUL included.
constexpr uint32_t DestCapacity = 260;
constexpr uint32_t OpenCapacity = 300;
constexpr uint32_t TitleCapacity = 80;
constexpr uint32_t TextCapacity = 1000;

// A volume of a set: its entries' sizes and the continuation size are 32-bit fields.
constexpr uint64_t MaxVolumeSize = 0xFFFFFFFF;

}  // namespace sfxfile
