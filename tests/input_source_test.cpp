// The decoder's byte source: the entry's limit and the ten zero bytes behind it, one read per
// chunk, failed reads, deciphering, and the size a continuation volume supplies; and the
// bit buffer's order of bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archive/state.h"
#include "inflate/bit_buffer.h"
#include "inflate/input_source.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "volumes/cipher.h"

namespace {

// D: is a temporary folder holding the archive volumes; the first is D:\SETUP.EXE.
class Source : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetState();
        dos_setdrive(4);
        dos_chdir("D:\\");
        CopyString(sfx.exePath, "D:\\SETUP.EXE", PathSize);
    }
    void TearDown() override {
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        ResetState();
    }
    // Opens bytes as the archive, positioned at offset, for an entry of limit bytes.
    void Open(const std::string& bytes, int64_t offset, int64_t limit) {
        dir.Write("SETUP.EXE", bytes);
        sfx.archiveFile = dos_open("D:\\SETUP.EXE");
        ASSERT_GE(sfx.archiveFile, 0);
        sfx.archiveSize = static_cast<LONG>(bytes.size());
        sfx.moreVolumes = static_cast<uint8_t>(bytes.size() > 0x1E2 ? bytes[0x1E2] : 0);
        dos_seek(sfx.archiveFile, offset, 0);
        sfx.inLimit = limit;
    }
    // Takes n bytes from the source; false when it gave fewer.
    bool Take(size_t n, std::string* out) {
        for (size_t i = 0; i < n; i++) {
            uint16_t cell = 0xBEEF;
            if (NextInputByte(&cell) != 8) return false;
            out->push_back(static_cast<char>(cell));
        }
        return true;
    }
    int Ask() {
        uint16_t cell;
        return NextInputByte(&cell);
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

std::string Pattern(size_t n, int seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 7 + seed);
    return s;
}

TEST_F(Source, LimitZeroGivesTenZeroBytesWithoutReading) {
    sfx.archiveFile = -1;  // any read would fail
    sfx.inLimit = 0;
    std::string got;
    EXPECT_TRUE(Take(10, &got));
    EXPECT_EQ(got, std::string(10, '\0'));
    uint16_t cell = 0x55;
    EXPECT_EQ(NextInputByte(&cell), 0);
    EXPECT_EQ(cell, 0x55);  // left as it was
    EXPECT_EQ(sfx.inTotal, 10);
}

TEST_F(Source, SmallEntryIsOneReadOfItsOwnBytes) {
    std::string file = Pattern(100, 1);
    Open(file, 0, 60);
    std::string got;
    ASSERT_TRUE(Take(70, &got));
    EXPECT_EQ(got, file.substr(0, 60) + std::string(10, '\0'));
    EXPECT_EQ(Ask(), 0);
    EXPECT_EQ(sfx.inFill, 60);                       // one read took the entry...
    EXPECT_EQ(dos_seek(sfx.archiveFile, 0, 1), 60);  // ...and nothing behind it
}

// Whole chunks, the last one up to the entry's end; of an entry of unknown size, whole chunks
// to the end of the file.
TEST_F(Source, ReadsWholeChunksUpToTheEntrysEnd) {
    std::string file = Pattern(InputBufferSize + 2345, 2);
    for (int64_t limit : {int64_t{InputBufferSize + 2000}, SizeUnknown}) {
        SCOPED_TRACE(limit);
        Open(file, 0, limit);
        sfx.inTotal = sfx.inFill = sfx.inIndex = 0;
        std::string got;
        ASSERT_TRUE(Take(InputBufferSize, &got));
        EXPECT_EQ(sfx.inFill, InputBufferSize);
        ASSERT_TRUE(Take(2000, &got));
        EXPECT_EQ(sfx.inFill, limit == SizeUnknown ? 2345 : 2000);
        EXPECT_EQ(got, file.substr(0, InputBufferSize + 2000));
        dos_close(sfx.archiveFile);
        sfx.archiveFile = -1;
    }
}

TEST_F(Source, FailedReadDeliversNothingAndIsTriedAgain) {
    std::string file = Pattern(10, 3);
    Open(file, 0, 100);
    std::string got;
    ASSERT_TRUE(Take(10, &got));
    // The file ends inside the entry: the next read fails.
    int16_t index = sfx.inIndex;
    EXPECT_EQ(Ask(), 0);
    EXPECT_LT(sfx.inFill, 0);
    EXPECT_EQ(sfx.inIndex, index);
    EXPECT_EQ(sfx.inTotal, 10);
    EXPECT_EQ(Ask(), 0);
}

TEST_F(Source, EncryptedEntryIsDecipheredInOrder) {
    // Encipher with the same rule from the same keys: the key-stream byte from the keys as
    // they stand, then the keys advanced with the plain byte.
    const CipherKeys start = {0x11111111u, 0x22222222u, 0x33333333u};
    std::string plain = Pattern(9000, 4), stored;
    CipherKeys k = start;
    for (char p : plain) {
        stored.push_back(static_cast<char>(static_cast<uint8_t>(p) ^ DecryptByte(k)));
        UpdateKeys(k, static_cast<uint8_t>(p));
    }
    CipherKeys atEnd = k;
    Open(stored + "bytes behind the entry", 0, 9000);
    sfx.keys = start;
    sfx.encrypted = 1;
    std::string got;
    ASSERT_TRUE(Take(9010, &got));
    EXPECT_EQ(got, plain + std::string(10, '\0'));
    // The keys went over the entry's bytes only: not the ones behind it, not the zeros.
    EXPECT_EQ(sfx.keys.key0, atEnd.key0);
    EXPECT_EQ(sfx.keys.key1, atEnd.key1);
    EXPECT_EQ(sfx.keys.key2, atEnd.key2);
}

TEST_F(Source, ContinuationVolumeSuppliesTheSize) {
    sfx.multiVolume = 1;
    std::string first = Pattern(9000, 5), second = Pattern(6000, 6);
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 15000, second + LocalHeaderAt(30)));
    Open(FirstVolumeBytes(true, first), static_cast<LONG>(FirstVolumeDataOffset()), SizeUnknown);
    std::string got;
    ASSERT_TRUE(Take(9000, &got));
    EXPECT_EQ(sfx.inLimit, SizeUnknown);
    ASSERT_TRUE(Take(1, &got));  // this request switched volumes
    EXPECT_EQ(sfx.volumeIndex, 2);
    EXPECT_EQ(sfx.inLimit, 15000);
    EXPECT_EQ(sfx.tailSize, 6000);
    EXPECT_EQ(sfx.continuationSize, 0);
    ASSERT_TRUE(Take(5999 + 10, &got));
    EXPECT_EQ(Ask(), 0);
    EXPECT_EQ(got, first + second + std::string(10, '\0'));
}

TEST_F(Source, ContinuationSizeAlreadyReached) {
    sfx.multiVolume = 1;
    std::string first = Pattern(9000, 7), second = Pattern(100, 8);
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 8995, second));
    Open(FirstVolumeBytes(true, first), static_cast<LONG>(FirstVolumeDataOffset()), SizeUnknown);
    std::string got;
    ASSERT_TRUE(Take(9000, &got));
    // The request that made the read still gets the new chunk's first byte...
    ASSERT_TRUE(Take(1, &got));
    EXPECT_EQ(got.back(), second[0]);
    EXPECT_EQ(sfx.inLimit, 8995);
    // ...then zero bytes while inTotal is below 8995 + 10, and nothing after.
    std::string rest;
    ASSERT_TRUE(Take(4, &rest));
    EXPECT_EQ(rest, std::string(4, '\0'));
    EXPECT_EQ(Ask(), 0);
}

TEST_F(Source, FieldsAcrossAByteBoundary) {
    Open(std::string("\xC0\x05", 2), 0, 2);
    InflateState s{};
    ASSERT_TRUE(NeedBits(&s, 6));
    DropBits(&s, 6);
    ASSERT_TRUE(NeedBits(&s, 5));
    // Bits 6 and 7 of the first byte are the low two, bits 0..2 of the second the high three.
    EXPECT_EQ(LowBits(&s, 5), 0b10111u);
    EXPECT_EQ(s.bitCount, 10u);
}

}  // namespace
