// CRC-32: every way this processor offers (tables, folding 128, 256 or 512 bits at a time)
// against zlib's crc32, over every short length at several alignments, large buffers, and
// the chained updates the sink makes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"

namespace {

// The ways this processor has, named in the log so a run shows which were checked.
std::vector<Crc32Way> AvailableWays() {
    static const char* const names[] = {"tables", "fold 128", "fold 256", "fold 512"};
    std::vector<Crc32Way> ways;
    std::string listed;
    for (Crc32Way way : {Crc32Way::Tables, Crc32Way::Fold128, Crc32Way::Fold256, Crc32Way::Fold512})
        if (Crc32WayAvailable(way)) {
            ways.push_back(way);
            listed += std::string(" ") + names[static_cast<int>(way)];
        }
    static bool shown = false;
    if (!shown) printf("CRC-32 ways checked:%s\n", listed.c_str());
    shown = true;
    return ways;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

uint32_t Zlib(uint32_t crc, const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

TEST(Crc32, EveryWayMatchesZlibOnEveryShortLengthAndAlignment) {
    std::vector<uint8_t> data = RandomBytes(1024 + 64, 1);
    for (Crc32Way way : AvailableWays())
        for (size_t align : {0, 1, 3, 8, 15, 33, 63})
            for (uint32_t start : {0u, 0xDEADBEEFu})
                for (size_t size = 0; size <= 1024; size++) {
                    const uint8_t* p = data.data() + align;
                    ASSERT_EQ(Crc32UpdateBy(way, start, p, size), Zlib(start, p, size))
                        << "way " << static_cast<int>(way) << ", alignment " << align << ", length "
                        << size;
                }
}

TEST(Crc32, EveryWayMatchesZlibOnLargeBuffersWholeAndInOddPieces) {
    for (size_t size : {size_t{1} << 20, (size_t{3} << 20) + 77, size_t{9000001}}) {
        std::vector<uint8_t> data = RandomBytes(size, static_cast<unsigned>(size));
        uint32_t expected = Zlib(0, data.data(), size);
        std::mt19937 rng(7);
        for (Crc32Way way : AvailableWays()) {
            EXPECT_EQ(Crc32UpdateBy(way, 0, data.data(), size), expected)
                << "way " << static_cast<int>(way) << ", length " << size;
            // As the sink calls it: the running value carried over pieces of any size, each
            // starting anywhere.
            uint32_t crc = 0;
            for (size_t at = 0; at < size;) {
                size_t n = std::min<size_t>(rng() % 40000 | 1, size - at);
                crc = Crc32UpdateBy(way, crc, data.data() + at, n);
                at += n;
            }
            EXPECT_EQ(crc, expected) << "way " << static_cast<int>(way) << " in pieces";
        }
    }
}

uint32_t ByteWiseCrc(const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) c = Crc32Step(c, static_cast<uint8_t>(ch));
    return ~c;
}

// The widest way, as Crc32Update takes it, against the byte table the cipher uses.
TEST(Crc32, MatchesTheByteTableOverAnySplit) {
    std::mt19937 rng(3);
    std::string data(70000, 0);
    for (char& c : data) c = static_cast<char>(rng());
    for (size_t size : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 1000, 32768, 70000}) {
        std::string piece = data.substr(0, size);
        EXPECT_EQ(Crc32Update(0, reinterpret_cast<const uint8_t*>(piece.data()), size),
                  ByteWiseCrc(piece))
            << size;
    }
    // In pieces, starting anywhere (unaligned): the same as at once.
    uint32_t crc = 0;
    size_t at = 0;
    while (at < data.size()) {
        size_t n = std::min<size_t>(rng() % 300, data.size() - at);
        crc = Crc32Update(crc, reinterpret_cast<const uint8_t*>(data.data()) + at, n);
        at += n;
    }
    EXPECT_EQ(crc, ByteWiseCrc(data));
    EXPECT_EQ(Crc32Update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
