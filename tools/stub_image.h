// The stub executable as the builder uses it: read whole, checked that the per-volume
// fields at 0x1E0 to 0x1E7 may be written without harming it, and that it does not hold the
// trailer magic itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the stub and checks it; false with a message for the user when it cannot be used.
// The per-volume fields span 0x1E0 to 0x1E7.
//  - An x86-64 ELF executable: the program header table at offset 64 with at least eight
//    entries of 56 bytes, so 0x1E0 to 0x1E7 is the physical-address field of the eighth
//    program header, which Linux does not use.
//  - An MZ executable whose header spans at least 32 paragraphs (the fields lie in its padding).
bool LoadStub(const std::string& path, std::vector<uint8_t>* stub, std::string* error);

// Writes the volume number (16 bits, little-endian) and the another-volume-follows flag.
void WriteVolumeFields(std::vector<uint8_t>& stub, uint16_t volume, uint8_t moreVolumes);
// Marks the volume as one of the set with this identifier (the tag and the 32-bit value).
void WriteSetId(std::vector<uint8_t>& stub, uint32_t setId);

// True when the file at path is volume `volume` of a self-extractor made from this stub (an
// earlier output of the builder): the stub's bytes, but for the volume fields, with that
// volume number, then the trailer magic.
bool MadeFromStub(const std::string& path, const std::vector<uint8_t>& stub, unsigned volume);
