// Hand-made deflate streams for the decoder's edge cases: block headers, window boundaries,
// code-length lists, invalid and incomplete codes, distances behind the entry's start, input
// that runs dry, memory that runs out, a full disk and a cancel.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/state.h"
#include "inflate/decoder_heap.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "support/inflate_run.h"
#include "support/tempdir.h"

namespace {

// Stored blocks carrying data, the last one flagged when last is set.
void StoredBlocks(BitWriter& w, const std::string& data, bool last) {
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(65535, data.size() - at);
        bool final = last && at + n == data.size();
        w.Bits(final ? 1 : 0, 1);
        w.Bits(0, 2);
        w.AlignToByte();
        w.Bits(static_cast<uint32_t>(n), 16);
        w.Bits(static_cast<uint32_t>(~n & 0xFFFF), 16);
        for (size_t i = 0; i < n; i++) w.Byte(static_cast<uint8_t>(data[at + i]));
        at += n;
    } while (at < data.size());
}

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, 0);
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
}

// A fixed last block of the items (literals and MatchItem matches).
void FixedBlock(BitWriter& w, const std::vector<uint32_t>& items) {
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (uint32_t item : items) {
        if (item & 0x80000000u)
            FixedMatch(w, (item >> 16) & 0x7FFF, item & 0xFFFF);
        else
            FixedLiteral(w, static_cast<int>(item));
    }
    FixedLiteral(w, 256);
}

void ExpectFails(const std::string& stream, const char* what) {
    InflateRun run = RunInflate(stream);
    EXPECT_EQ(run.result, 0) << what;
    EXPECT_EQ(DecoderBlocksInUse(), 0) << what;
}

void ExpectOutput(const std::string& stream, const std::string& expected, const char* what) {
    InflateRun run = RunInflate(stream);
    EXPECT_EQ(run.result, 1) << what;
    EXPECT_TRUE(run.output == expected) << what << ": " << run.output.size() << " bytes";
    EXPECT_EQ(DecoderBlocksInUse(), 0) << what;
}

// Literal/length lengths where the listed symbols have the given lengths.
std::vector<uint8_t> Lengths(int count, std::initializer_list<std::pair<int, int>> codes) {
    std::vector<uint8_t> l(count, 0);
    for (auto [symbol, length] : codes) l[symbol] = static_cast<uint8_t>(length);
    return l;
}

// A complete literal/length code over 'a', 'b', end of block and the length symbols
// 257..260, 284, 285.
std::vector<uint8_t> SmallLengthCode() {
    return Lengths(
        286,
        {{'a', 2}, {'b', 3}, {256, 3}, {257, 3}, {258, 3}, {259, 4}, {260, 4}, {284, 4}, {285, 4}});
}

TEST(InflateEdges, BlockHeaders) {
    ExpectOutput(std::string("\x01\x00\x00\xff\xff", 5), "", "empty stored last block");
    ExpectFails(std::string("\x01\x05\x00\xfb\xff", 5), "stored complement off by one");
    ExpectFails(std::string("\x07\x00", 2), "block type 3");
    ExpectFails("", "no data at all");
    ExpectFails(std::string("\x00", 1), "a stored block cut in its header");
    ExpectOutput(std::string("\x03\x00", 2), "", "fixed block with only its end");
}

TEST(InflateEdges, DataBehindTheLastBlockIsIgnored) {
    BitWriter w;
    FixedBlock(w, {'h', 'i'});
    std::string stream = w.Finish();
    ExpectOutput(stream + "garbage that is no deflate data", "hi", "trailing bytes");
    InflateRun run = RunInflate(stream, static_cast<long>(stream.size()) + 400);
    EXPECT_EQ(run.result, 1) << "compressed size beyond the stream's end";
    EXPECT_EQ(run.output, "hi");
}

TEST(InflateEdges, LongRunAtDistanceOne) {
    BitWriter w;
    FixedBlock(w, {'x', MatchItem(258, 1)});
    ExpectOutput(w.Finish(), std::string(259, 'x'), "distance 1 length 258");
}

// Output sizes around the window's size, by stored and by fixed blocks.
TEST(InflateEdges, OutputAroundTheWindowSize) {
    for (size_t size :
         {size_t{32767}, size_t{32768}, size_t{32769}, size_t{65536}, size_t{65537}}) {
        std::string data = Noise(size, static_cast<unsigned>(size));
        BitWriter stored;
        StoredBlocks(stored, data, true);
        ExpectOutput(stored.Finish(), data, "stored");
        BitWriter fixed;
        std::vector<uint32_t> items(data.begin(), data.end());
        for (uint32_t& item : items) item &= 0xFF;
        FixedBlock(fixed, items);
        ExpectOutput(fixed.Finish(), data, "fixed literals");
    }
}

// Matches placed behind a stored prefix so that they meet the window's end in every way.
TEST(InflateEdges, MatchesAtTheWindowsEnd) {
    struct Case {
        size_t prefix;
        int length, distance;
        const char* what;
    };
    const Case cases[] = {
        {32760, 20, 100, "destination crosses the end"},
        {32773, 20, 10, "source crosses the end"},
        {32768 + 100, 258, 32700, "source in the previous round"},
        {32768 + 1, 258, 32763, "source just ahead of the destination"},
        {40000, 258, 32768, "distance 32768"},
        {65533, 258, 1000, "destination crosses the end in a later round"},
        {32768 + 250, 258, 32768 - 40, "source runs up to the end"},
        {32768 * 3 - 258, 258, 3, "short period up to the end"},
    };
    for (const Case& c : cases) {
        std::string prefix = Noise(c.prefix, static_cast<unsigned>(c.prefix));
        std::vector<uint32_t> items = {MatchItem(c.length, c.distance), 'z',
                                       MatchItem(c.length, c.distance), MatchItem(258, 32768)};
        BitWriter w;
        StoredBlocks(w, prefix, false);
        FixedBlock(w, items);
        ExpectOutput(w.Finish(), Expand(prefix, items), c.what);
    }
}

TEST(InflateEdges, DistanceBeforeTheFirstByteIsRefused) {
    BitWriter w;
    FixedBlock(w, {'a', 'b', MatchItem(3, 3)});
    ExpectFails(w.Finish(), "distance 3 after 2 bytes");
    BitWriter fine;
    FixedBlock(fine, {'a', 'b', MatchItem(3, 2)});
    ExpectOutput(fine.Finish(), "ababa", "distance 2 after 2 bytes");
}

TEST(InflateEdges, FixedCodesRefuseTheUnusedSymbols) {
    for (int symbol : {286, 287}) {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        FixedLiteral(w, 'a');
        FixedLiteral(w, symbol);
        w.Bits(0, 16);
        ExpectFails(w.Finish(), "length symbol 286 or 287");
    }
    for (int symbol : {30, 31}) {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        FixedLiteral(w, 'a');
        FixedLiteral(w, 257);
        FixedDistance(w, symbol);
        w.Bits(0, 16);
        ExpectFails(w.Finish(), "distance symbol 30 or 31");
    }
}

TEST(InflateEdges, DynamicBlockCounts) {
    std::vector<uint8_t> lengths = SmallLengthCode();
    std::vector<uint8_t> distances = {1, 1};
    auto items = PlainLengths(lengths);
    for (uint8_t d : distances) items.push_back({d});
    for (auto [lengthCount, distanceCount] : {std::pair{287, 2}, std::pair{286, 31}}) {
        BitWriter w;
        std::vector<CodeLengthItem> padded = items;
        for (int i = 286; i < lengthCount; i++) padded.insert(padded.begin() + 286, {0});
        for (int i = 2; i < distanceCount; i++) padded.push_back({0});
        DynamicHeader(w, true, lengthCount, distanceCount, padded);
        ExpectFails(w.Finish(), "count of 287 or 31");
    }
    BitWriter ok;
    DynamicHeader(ok, true, 286, 2, items);
    SendSymbol(ok, lengths, 'a');
    SendSymbol(ok, lengths, 256);
    ExpectOutput(ok.Finish(), "a", "counts of 286 and 2");
}

TEST(InflateEdges, CodeLengthRepeats) {
    std::vector<uint8_t> lengths = SmallLengthCode();
    lengths[0] = lengths[1] = lengths[2] = lengths[3] = lengths[4] = lengths[5] = 0;
    std::vector<uint8_t> distances = {1, 1};
    // A first symbol 16 repeats the length 0: six zeros.
    std::vector<CodeLengthItem> items = {{16, 3}};
    for (size_t i = 6; i < lengths.size(); i++) items.push_back({lengths[i]});
    for (uint8_t d : distances) items.push_back({d});
    BitWriter w;
    DynamicHeader(w, true, 286, 2, items);
    SendSymbol(w, lengths, 'b');
    SendMatch(w, lengths, distances, 3, 1);
    SendSymbol(w, lengths, 256);
    ExpectOutput(w.Finish(), "bbbb", "first code-length symbol 16");

    // A repeat that runs past the lists: 138 zeros where only the distances remain.
    std::vector<CodeLengthItem> over = PlainLengths(lengths);
    over.push_back({18, 127});
    BitWriter bad;
    DynamicHeader(bad, true, 286, 2, over);
    ExpectFails(bad.Finish(), "repeat past the list");
    // A repeat of the last length may fill the list exactly, not more.
    for (int distanceCount : {4, 3}) {
        std::vector<CodeLengthItem> repeat = PlainLengths(SmallLengthCode());
        repeat.push_back({2});
        repeat.push_back({16, 0});  // three more 2s: four distance codes in all
        BitWriter r;
        DynamicHeader(r, true, 286, distanceCount, repeat);
        SendSymbol(r, SmallLengthCode(), 'a');
        SendSymbol(r, SmallLengthCode(), 256);
        if (distanceCount == 4)
            ExpectOutput(r.Finish(), "a", "repeat that fills the list");
        else
            ExpectFails(r.Finish(), "repeat one past the list");
    }
}

// The lengths as an encoder sends them: runs of zeros as 17 or 18, runs of one length as the
// length and then 16.
std::vector<CodeLengthItem> RunLengths(const std::vector<uint8_t>& lengths) {
    std::vector<CodeLengthItem> items;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
        if (lengths[i] == 0 && run >= 11) {
            run = std::min<size_t>(run, 138);
            items.push_back({18, static_cast<int>(run - 11)});
        } else if (lengths[i] == 0 && run >= 3) {
            items.push_back({17, static_cast<int>(run - 3)});
        } else if (run >= 4) {
            run = std::min<size_t>(run, 7);
            items.push_back({lengths[i]});
            items.push_back({16, static_cast<int>(run - 4)});
        } else {
            run = 1;
            items.push_back({lengths[i]});
        }
        i += run;
    }
    return items;
}

// A dynamic block's code lengths across the end of a 5000-byte input chunk, at each byte of the
// header: the lengths read a word at a time up to the chunk's end, byte by byte over it.
TEST(InflateEdges, CodeLengthsAcrossAChunkEnd) {
    std::vector<uint8_t> lengths(286, 0);
    for (int c = 'a'; c <= 'p'; c++) lengths[c] = 5;
    for (int c = 'q'; c <= 'z'; c++) lengths[c] = 6;
    lengths[256] = 6;
    for (int symbol = 257; symbol <= 263; symbol++) lengths[symbol] = 6;
    for (int symbol = 264; symbol <= 268; symbol++) lengths[symbol] = 5;
    for (int symbol = 269; symbol <= 272; symbol++) lengths[symbol] = 6;
    std::vector<uint8_t> distances(30, 5);
    distances[0] = distances[1] = 4;
    std::vector<uint8_t> all = lengths;
    all.insert(all.end(), distances.begin(), distances.end());
    std::vector<CodeLengthItem> items = RunLengths(all);
    for (size_t stored = 4880; stored <= 5000; stored++) {
        std::string prefix = Noise(stored, static_cast<unsigned>(stored));
        BitWriter w;
        StoredBlocks(w, prefix, false);
        DynamicHeader(w, true, 286, 30, items);
        // Enough symbols that the chunk's end, not the entry's, stops the word-at-a-time read.
        std::string text;
        for (int i = 0; i < 300; i++) text += i % 2 ? "deflate" : "inflate";
        for (char c : text) SendSymbol(w, lengths, c);
        SendMatch(w, lengths, distances, 7, 7);
        SendSymbol(w, lengths, 256);
        ExpectOutput(w.Finish(), prefix + text + text.substr(text.size() - 7),
                     ("header at " + std::to_string(stored + 5)).c_str());
    }
}

TEST(InflateEdges, IncompleteAndDegenerateCodes) {
    std::vector<uint8_t> lengths = SmallLengthCode();
    // One distance code of length 1: accepted, and distance symbol 0 is distance 1.
    {
        std::vector<uint8_t> distances = {1};
        auto items = PlainLengths(lengths);
        items.push_back({1});
        BitWriter w;
        DynamicHeader(w, true, 286, 1, items);
        SendSymbol(w, lengths, 'a');
        SendMatch(w, lengths, distances, 4, 1);
        SendSymbol(w, lengths, 256);
        ExpectOutput(w.Finish(), "aaaaa", "one distance code of length 1");
    }
    // No distance codes at all: literals decode; a match is an invalid code.
    for (bool withMatch : {false, true}) {
        auto items = PlainLengths(lengths);
        items.push_back({0});
        BitWriter w;
        DynamicHeader(w, true, 286, 1, items);
        SendSymbol(w, lengths, 'a');
        if (withMatch) {
            SendSymbol(w, lengths, 257);
            w.Bits(0, 16);
        }
        SendSymbol(w, lengths, 256);
        if (withMatch)
            ExpectFails(w.Finish(), "a match without distance codes");
        else
            ExpectOutput(w.Finish(), "a", "literals without distance codes");
    }
    // An incomplete literal/length code is refused.
    {
        std::vector<uint8_t> incomplete = lengths;
        incomplete[285] = 0;
        auto items = PlainLengths(incomplete);
        items.push_back({1});
        items.push_back({1});
        BitWriter w;
        DynamicHeader(w, true, 286, 2, items);
        SendSymbol(w, lengths, 'a');
        SendSymbol(w, lengths, 256);
        ExpectFails(w.Finish(), "incomplete literal/length code");
    }
    // An over-subscribed distance code is refused.
    {
        auto items = PlainLengths(lengths);
        for (int i = 0; i < 3; i++) items.push_back({1});
        BitWriter w;
        DynamicHeader(w, true, 286, 3, items);
        ExpectFails(w.Finish(), "over-subscribed distance code");
    }
    // A code-length code whose lengths are all 0 cannot give any length.
    {
        std::vector<uint8_t> none(19, 0);
        BitWriter w;
        DynamicHeader(w, true, 257, 1, {}, &none);
        w.Bits(0, 32);
        ExpectFails(w.Finish(), "empty code-length code");
    }
}

// Distance codes of up to 15 bits lie three table levels deep behind a 6-bit first level.
TEST(InflateEdges, LongDistanceCodesThroughDeeperTables) {
    std::vector<uint8_t> lengths = SmallLengthCode();
    std::vector<uint8_t> distances(30, 0);
    for (int d = 0; d < 15; d++) distances[d] = static_cast<uint8_t>(d + 1);
    distances[15] = 15;  // symbols 0..15 with lengths 1..15, 15: complete
    std::string prefix = Noise(300, 5);
    auto items = PlainLengths(lengths);
    for (uint8_t d : distances) items.push_back({d});
    BitWriter w;
    StoredBlocks(w, prefix, false);
    DynamicHeader(w, true, 286, 30, items);
    std::vector<uint32_t> matches;
    for (int distance : {1, 2, 5, 9, 17, 33, 65, 129, 193, 250, 3, 24, 100}) {
        SendMatch(w, lengths, distances, 3, distance);
        matches.push_back(MatchItem(3, distance));
    }
    SendSymbol(w, lengths, 256);
    ExpectOutput(w.Finish(), Expand(prefix, matches), "distance codes of 1 to 15 bits");
}

TEST(InflateEdges, SourceThatRunsDryEndsTheEntry) {
    BitWriter w;
    std::vector<uint32_t> items;
    for (int i = 0; i < 3000; i++) items.push_back('a' + i % 7);
    FixedBlock(w, items);
    std::string stream = w.Finish();
    for (size_t cut : {size_t{1}, size_t{2}, stream.size() / 2, stream.size() - 1}) {
        ExpectFails(stream.substr(0, cut), "cut stream");
        // The entry's compressed size ends earlier than the file.
        InflateRun run = RunInflate(stream, static_cast<long>(cut));
        EXPECT_EQ(run.result, 0) << cut;
    }
    // A non-final block alone: the source gives its ten zero bytes and then nothing.
    BitWriter open;
    open.Bits(0, 1);
    open.Bits(1, 2);
    FixedLiteral(open, 'q');
    FixedLiteral(open, 256);
    ExpectFails(open.Finish(), "no last block");
}

TEST(InflateEdges, MemoryThatRunsOut) {
    BitWriter w;
    std::vector<uint32_t> items;
    for (int i = 0; i < 100; i++) items.push_back('a' + i % 3);
    FixedBlock(w, items);
    std::string stream = w.Finish();
    int failures = 0;
    for (long n = 0;; n++) {
        FailDecoderAllocationsAfter(n);
        InflateRun run = RunInflate(stream);
        FailDecoderAllocationsAfter(-1);
        EXPECT_EQ(DecoderBlocksInUse(), 0) << n;
        if (run.result == 1) break;
        EXPECT_EQ(run.output, "") << n;
        failures++;
    }
    EXPECT_EQ(failures, 2);  // the state with its tables, and the window
}

TEST(InflateEdges, CancelStopsBeforeAnythingIsWritten) {
    BitWriter w;
    StoredBlocks(w, Noise(100000, 1), true);
    TempDir dir;
    std::string in = dir.Write("stream.bin", w.Finish());
    ResetState();
    sfx.archiveFile = dos_open(HostAsDos(in).c_str());
    sfx.outFile = _lcreat(HostAsDos(dir.path() + "/out.bin").c_str(), 0);
    sfx.inLimit = 200000;
    sfx.cancelRequested = 1;
    EXPECT_EQ(InflateEntry(), 0);
    _lclose(sfx.outFile);
    dos_close(sfx.archiveFile);
    EXPECT_EQ(dir.Read("out.bin"), "");
    EXPECT_EQ(sfx.inTotal, 0);  // not even the block header was read
    ResetState();
}

// A disk that is full: the first window's write falls short and the entry fails.
TEST(InflateEdges, ShortWriteFailsTheEntry) {
    BitWriter w;
    StoredBlocks(w, Noise(40000, 2), true);
    TempDir dir;
    std::string in = dir.Write("stream.bin", w.Finish());
    ResetState();
    sfx.archiveFile = dos_open(HostAsDos(in).c_str());
    sfx.outFile = _lcreat("C:\\dev\\full", 0);
    ASSERT_GE(sfx.outFile, 0);
    sfx.inLimit = 50000;
    EXPECT_EQ(InflateEntry(), 0);
    _lclose(sfx.outFile);
    dos_close(sfx.archiveFile);
    EXPECT_LT(sfx.inTotal, 40000);  // decoding stopped at the failed write
    ResetState();
}

}  // namespace
