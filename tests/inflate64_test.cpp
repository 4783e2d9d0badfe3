// Deflate64 (zip method 9): hand-made streams with what only it has (lengths past 258 through
// length symbol 285, distances 30 and 31, 32 distance codes) around its 64 KiB window, the
// same streams refused or read otherwise as deflate, and 7-Zip's streams against the
// originals.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "inflate/decoder_heap.h"
#include "inflate/inflate.h"
#include "support/inflate_run.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, 0);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// The distance symbol of 1..65536 with its base and extra bits: symbol d covers 2^extra
// values from its base, extra = max(0, d / 2 - 1).
int DistanceSymbol64(int distance, int* base, int* extra) {
    int symbol = 0;
    *base = 1;
    while (true) {
        *extra = symbol < 2 ? 0 : symbol / 2 - 1;
        if (distance < *base + (1 << *extra)) return symbol;
        *base += 1 << *extra;
        symbol++;
    }
}

// A match of Deflate64 in a fixed block: lengths past 258 take symbol 285 (base 3, 16 extra
// bits); long says to take it for a shorter length too.
void Fixed64Match(BitWriter& w, int length, int distance, bool long285 = false) {
    if (length > 258 || long285) {
        FixedLiteral(w, 285);
        w.Bits(length - 3, 16);
    } else {
        // Symbols 257..284 as in deflate; 258 itself is 284 with all its extra bits.
        static const int bases[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                      27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
        int ls = 27;
        while (bases[ls] > length) ls--;
        FixedLiteral(w, 257 + ls);
        w.Bits(length - bases[ls], ls < 8 ? 0 : ls / 4 - 1);
    }
    int base, extra;
    FixedDistance(w, DistanceSymbol64(distance, &base, &extra));
    w.Bits(distance - base, extra);
}

// The prefix in stored blocks, then a fixed last block: the match, then the tail's literals.
std::string PrefixMatchTail(const std::string& prefix, int length, int distance,
                            const std::string& tail, bool long285 = false) {
    BitWriter w;
    for (size_t at = 0; at < prefix.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, prefix.size() - at);
        w.Bits(0, 3);
        w.AlignToByte();
        w.Bits(static_cast<uint32_t>(n), 16);
        w.Bits(static_cast<uint32_t>(~n & 0xFFFF), 16);
        for (size_t i = 0; i < n; i++) w.Byte(static_cast<uint8_t>(prefix[at + i]));
    }
    w.Bits(1, 1);
    w.Bits(1, 2);
    Fixed64Match(w, length, distance, long285);
    for (char c : tail) FixedLiteral(w, static_cast<uint8_t>(c));
    FixedLiteral(w, 256);
    return w.Finish();
}

std::string Expected(const std::string& prefix, int length, int distance, const std::string& tail) {
    std::string out = prefix;
    for (int i = 0; i < length; i++) out += out[out.size() - distance];
    return out + tail;
}

// Each match with and without literals behind it, so that both the fast path (input ahead)
// and the careful one (the entry's last bytes) decode it; the fast path also as built for a
// processor without BMI2.
TEST(Inflate64, LongMatchesAndFarDistances) {
    struct Case {
        size_t prefix;
        int length, distance;
        const char* what;
    };
    const Case cases[] = {
        {1, 65538, 1, "the longest match, a run of one byte"},
        {40000, 259, 40000, "just past 258, from past 32 KiB"},
        {65536, 300, 65536, "the farthest distance, a whole window back"},
        {65530, 1000, 49153, "distance symbol 31; the destination crosses the window's end"},
        {70000, 65538, 32769, "distance symbol 30; a match longer than the window"},
        {65536 * 2 + 7, 40000, 3, "a short period over a flush"},
        {50, 3, 50, "symbol 285 with zero extra bits: length 3"},
    };
    for (bool withoutBmi2 : {false, true}) {
        InflateWithoutBmi2ForTests(withoutBmi2);
        for (const Case& c : cases) {
            std::string prefix = Noise(c.prefix, static_cast<unsigned>(c.prefix));
            for (const std::string& tail : {std::string(), Noise(40, 1)}) {
                std::string what = std::string(c.what) + (tail.empty() ? "" : ", literals behind") +
                                   (withoutBmi2 ? ", without BMI2" : "");
                InflateRun run =
                    RunInflate(PrefixMatchTail(prefix, c.length, c.distance, tail, true), -1, true);
                EXPECT_EQ(run.result, 1) << what;
                EXPECT_TRUE(run.output == Expected(prefix, c.length, c.distance, tail)) << what;
                EXPECT_EQ(DecoderBlocksInUse(), 0) << what;
            }
        }
    }
    InflateWithoutBmi2ForTests(false);
}

TEST(Inflate64, ADistanceBeforeTheFirstByteFails) {
    for (bool tail : {false, true}) {
        std::string stream = PrefixMatchTail(Noise(40000, 2), 300, 40001, tail ? Noise(40, 3) : "");
        EXPECT_EQ(RunInflate(stream, -1, true).result, 0) << tail;
    }
}

// What deflate reads otherwise: symbol 285 is 258 with no extra bits, distance symbols 30 and
// 31 are invalid, and a dynamic block may not list 32 distance codes.
TEST(Inflate64, DeflateKeepsItsOwnMeaning) {
    // 'a', symbol 285 and distance symbol 0: deflate repeats 'a' 258 times; Deflate64 takes
    // the distance code and the end of the block for the 16 extra bits and then runs dry.
    BitWriter fixed;
    fixed.Bits(1, 1);
    fixed.Bits(1, 2);
    FixedLiteral(fixed, 'a');
    FixedLiteral(fixed, 285);
    FixedDistance(fixed, 0);
    FixedLiteral(fixed, 256);
    InflateRun asDeflate = RunInflate(fixed.Finish());
    EXPECT_EQ(asDeflate.result, 1);
    EXPECT_EQ(asDeflate.output, std::string(259, 'a'));
    EXPECT_EQ(RunInflate(fixed.Finish(), -1, true).result, 0);
    EXPECT_EQ(RunInflate(PrefixMatchTail(Noise(40000, 5), 10, 33000, "")).result, 0);

    // A dynamic block of 286 literal/length codes (226 of 8 bits, 60 of 9) and 32 distance
    // codes of 5 bits, with literal 'a', a match of 300 at distance 1, and the end.
    std::vector<uint8_t> lengthCode(286, 9), distanceCode(32, 5);
    std::fill(lengthCode.begin(), lengthCode.begin() + 226, 8);
    std::vector<uint8_t> all = lengthCode;
    all.insert(all.end(), distanceCode.begin(), distanceCode.end());
    BitWriter w;
    DynamicHeader(w, true, 286, 32, PlainLengths(all));
    SendSymbol(w, lengthCode, 'a');
    SendSymbol(w, lengthCode, 285);
    w.Bits(300 - 3, 16);
    SendSymbol(w, distanceCode, 0);
    SendSymbol(w, lengthCode, 256);
    std::string stream = w.Finish();
    InflateRun run = RunInflate(stream, -1, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.output, std::string(301, 'a'));
    EXPECT_EQ(RunInflate(stream).result, 0) << "32 distance codes in deflate";
}

// 7-Zip's Deflate64 of data whose repeats lie 40000 bytes back (random bytes otherwise, so
// only those distances make it smaller), of text and of a long run.
TEST(Inflate64, SevenZipStreams) {
    TempDir dir;
    std::string noise = Noise(40000, 6);
    std::string text;
    for (int i = 0; text.size() < 300000; i++)
        text += "line " + std::to_string(i * 7919 % 5000) + "\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"far.bin", noise + noise + noise},
        {"text.txt", text},
        {"run.bin", std::string(200000, 'z')},
        {"small.txt", "a small file\n"},
    };
    for (const auto& f : files) dir.Write("in/" + f.first, f.second);
    for (const char* level : {"-mx=1", "-mx=9"}) {
        fs::remove(dir.path() + "/out.zip");
        ASSERT_TRUE(RunShell("cd " + dir.path() + "/in && 7z a -bd -bso0 -tzip -mm=Deflate64 " +
                             level + " ../out.zip *"));
        std::vector<ZipEntryBytes> entries = ReadZipEntries(dir.path() + "/out.zip");
        ASSERT_EQ(entries.size(), files.size());
        for (const ZipEntryBytes& e : entries) {
            std::string expected;
            for (const auto& f : files)
                if (f.first == e.name) expected = f.second;
            // 7-Zip stores what does not shrink.
            if (e.name == "small.txt") continue;
            if (e.name == "far.bin") {
                EXPECT_LT(e.compressedSize, 50000u) << "no far matches";
            }
            EXPECT_EQ(e.method, 9) << e.name;
            InflateRun run = RunInflate(e.data, -1, true);
            EXPECT_EQ(run.result, 1) << level << " " << e.name;
            EXPECT_TRUE(run.output == expected) << level << " " << e.name;
        }
    }
}

}  // namespace
