/*
 * Builds volume files by joining a stub image, the magic, the header fields and the data. The two
 * offset functions repeat that layout as plain sums, so they must change together with the
 * builders.
 */
#include "support/volume_files.h"

namespace {

const char Magic[8] = {'\x99', '\x1A', '\xB2', '\x7C', '\xEE', '\xF6', '\xD9', '\x42'};

// The stub needs at least 0x1E3 bytes for the fields written below. The number is stored low byte
// first: 0x0102 becomes 02 01.
std::string StubImage(uint16_t number, bool moreVolumes, size_t stubSize) {
    std::string stub(stubSize, 'S');
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[0x1E0] = static_cast<char>(number & 0xFF);
    stub[0x1E1] = static_cast<char>(number >> 8);
    stub[0x1E2] = moreVolumes ? 1 : 0;
    return stub;
}

}  // namespace

std::string FirstVolumeBytes(bool moreVolumes, const std::string& data, size_t stubSize) {
    // Options: no overwrite question, not quiet, multi-volume; then four empty strings.
    return StubImage(0, moreVolumes, stubSize) + std::string(Magic, 8) +
           std::string("\0\0\1\0\0\0\0", 7) + data;
}

std::string ContinuationVolumeBytes(uint16_t number, bool moreVolumes, uint32_t continuationSize,
                                    const std::string& data, size_t stubSize) {
    std::string size;
    // Low byte first: 1000 (0x3E8) becomes E8 03 00 00.
    for (int i = 0; i < 4; i++) size += static_cast<char>(continuationSize >> (8 * i));
    return StubImage(number, moreVolumes, stubSize) + std::string(Magic, 8) + size + data;
}

// With the default stub of 1200 bytes this gives 1215, and the continuation offset is 1212.
size_t FirstVolumeDataOffset(size_t stubSize) { return stubSize + 8 + 7; }
size_t ContinuationDataOffset(size_t stubSize) { return stubSize + 12; }

std::string LocalHeaderAt(size_t length) {
    std::string header("PK\3\4", 4);
    // A length below 4 still yields the whole signature.
    return header + std::string(length > 4 ? length - 4 : 0, 'h');
}
