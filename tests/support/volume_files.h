// Volume files of a multi-volume set, made byte by byte for tests: a stand-in stub image of
// stubSize bytes with the part number at 0x1E0 and the another-volume-follows byte at 0x1E2,
// the trailer magic, and then either the first volume's option bytes and (empty) strings or
// a continuation volume's 4-byte continuation size, followed by data.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t FakeStubSize = 1200;

std::string FirstVolumeBytes(bool moreVolumes, const std::string& data,
                             size_t stubSize = FakeStubSize);
std::string ContinuationVolumeBytes(uint16_t number, bool moreVolumes, uint32_t continuationSize,
                                    const std::string& data, size_t stubSize = FakeStubSize);
// Where data starts in each: behind the magic and the option bytes and four empty strings
// (first), or behind the magic and the continuation size (continuation).
size_t FirstVolumeDataOffset(size_t stubSize = FakeStubSize);
size_t ContinuationDataOffset(size_t stubSize = FakeStubSize);
// A local header signature followed by filler up to length bytes in all.
std::string LocalHeaderAt(size_t length);
