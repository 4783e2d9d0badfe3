/*
 * Loads the executable that a self-extractor starts with, proves that the per-volume fields can be
 * written into it, and patches them in. LoadStub must succeed before the other functions get its
 * bytes: they index fixed offsets without checking the size. WriteVolumeFields and WriteSetId then
 * change the caller's buffer in place, while MadeFromStub compares a file on disk with that
 * buffer, leaving the patched range out.
 */
#include "tools/stub_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "tools/input_file.h"
#include "tools/sfx_format.h"

namespace {

// Returns false so that a check can set its message and leave in one statement; error must not be
// null.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// The caller ensures that at + 1 lies inside b. Low byte first: 0x3E, 0x00 gives 62.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
    uint64_t v = 0;
    // Starts at the highest byte, so b[at] is shifted in last and ends up lowest.
    for (int i = 7; i >= 0; i--) v = (v << 8) | b[at + i];
    return v;
}

constexpr size_t ElfHeaderSize = 64, ProgramHeaderSize = 56;
constexpr uint16_t MachineX8664 = 62;

// Where the fields fall in an ELF file: program header 7 (from 0) spans 0x1C8 to 0x200, and
// its physical address (offset 24 within it) spans 0x1E0 to 0x1E7.
bool ElfFieldsAreFree(const std::vector<uint8_t>& b, std::string* why) {
    // Checked first, since the offsets and byte order of the reads below hold only for this class
    // and encoding.
    if (b[4] != 2 || b[5] != 1) return Fail(why, "it is not a 64-bit little-endian ELF file");
    if (Get16(b, 18) != MachineX8664) return Fail(why, "it is not an x86-64 executable");
    uint64_t tableAt = Get64(b, 32);
    uint16_t entrySize = Get16(b, 54), count = Get16(b, 56);
    if (tableAt != ElfHeaderSize || entrySize != ProgramHeaderSize)
        return Fail(why, "its program header table does not start at offset 64 with 56-byte "
                         "entries");
    if (count < 8)
        return Fail(why, "it has " + std::to_string(count) +
                             " program headers; at least 8 are needed so that 0x1E0 to 0x1E7 "
                             "lie in an unused field");
    // 64 + 7 * 56 + 24 = 480, which is 0x1E0; the eight bytes from there end at 0x1E8.
    size_t physical = ElfHeaderSize + 7 * ProgramHeaderSize + 24;
    if (physical > sfxfile::VolumeNumberOffset || physical + 8 < sfxfile::VolumeFieldsEnd)
        return Fail(why, "the fields would not lie in a physical-address field");
    return true;
}

}  // namespace

bool LoadStub(const std::string& path, std::vector<uint8_t>* stub, std::string* error) {
    std::string reason;
    if (!ReadInputFile(path, stub, &reason))
        return Fail(error, "cannot read the stub " + path + ": " + reason);
    const std::vector<uint8_t>& b = *stub;
    // 512 bytes cover each fixed offset read below and the fields up to 0x1E7. A later failure
    // leaves the bytes read in *stub.
    if (b.size() < 512) return Fail(error, "the stub " + path + " is too small to be one");
    std::string why;
    if (b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
        if (!ElfFieldsAreFree(b, &why))
            return Fail(error, "the stub " + path + " cannot carry the volume fields: " + why);
    } else if (b[0] == 'M' && b[1] == 'Z') {
        // The word at offset 8 counts 16-byte paragraphs: 32 * 16 = 512, so the program begins
        // past the fields.
        if (Get16(b, 8) < 32)
            return Fail(error, "the stub " + path +
                                   " has an MZ header of fewer than 32 paragraphs; the volume "
                                   "fields at 0x1E0 would overwrite the program");
    } else {
        return Fail(error, "the stub " + path + " is neither an ELF nor an MZ executable");
    }
    // The stub's own search would stop at a magic inside the stub.
    if (std::search(b.begin(), b.end(), std::begin(sfxfile::Magic), std::end(sfxfile::Magic)) !=
        b.end())
        return Fail(error, "the stub " + path +
                               " holds the trailer magic itself (is it a self-extractor already?)");
    return true;
}

void WriteVolumeFields(std::vector<uint8_t>& stub, uint16_t volume, uint8_t moreVolumes) {
    stub[sfxfile::VolumeNumberOffset] = static_cast<uint8_t>(volume);
    stub[sfxfile::VolumeNumberOffset + 1] = static_cast<uint8_t>(volume >> 8);
    stub[sfxfile::MoreVolumesOffset] = moreVolumes;
}

void WriteSetId(std::vector<uint8_t>& stub, uint32_t setId) {
    stub[sfxfile::SetTagOffset] = sfxfile::SetTag;
    // The shift applies after 8 * i, lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; i++)
        stub[sfxfile::SetIdOffset + i] = static_cast<uint8_t>(setId >> 8 * i);
}

bool MadeFromStub(const std::string& path, const std::vector<uint8_t>& stub, unsigned volume) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> head(stub.size() + sizeof sfxfile::Magic);
    // A file shorter than stub plus magic fails here; anything after the magic is not looked at.
    bool whole = fread(head.data(), 1, head.size(), file) == head.size();
    fclose(file);
    // whole comes first, so a partly filled buffer is never compared. A volume above 65535 cannot
    // match the 16-bit field.
    return whole && Get16(head, sfxfile::VolumeNumberOffset) == volume &&
           std::equal(stub.begin(), stub.begin() + sfxfile::VolumeNumberOffset, head.begin()) &&
           std::equal(stub.begin() + sfxfile::VolumeFieldsEnd, stub.end(),
                      head.begin() + sfxfile::VolumeFieldsEnd) &&
           std::equal(std::begin(sfxfile::Magic), std::end(sfxfile::Magic),
                      head.begin() + static_cast<std::ptrdiff_t>(stub.size()));
}
