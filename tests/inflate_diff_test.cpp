// Differential decoding: streams written by zlib (every level and strategy), libdeflate,
// Info-ZIP zip and 7-Zip, and the third-party raw streams of the corpus, decoded by our
// decoder and compared with the original data or with zlib's own inflate.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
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

// Kinds of data with different match and literal statistics.
std::string TextData(size_t size, unsigned seed) {
    // Picks words from a fixed list with a generator seeded by the caller, so the same size and
    // seed give the same bytes. The small vocabulary makes for short matches at many distances.
    static const char* words[] = {"the",      "archive", "window",  "of",     "deflate", "a",
                                  "stream",   "block",   "Huffman", "code",   "length",  "and",
                                  "distance", "is",      "to",      "volume", "\n",      "zip"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += rng() % 7 == 0 ? ", " : " ";
    }
    // The loop stops only once a whole word and separator have passed size, so the excess is cut
    // off. Size 0 skips the loop and gives an empty string.
    s.resize(size);
    return s;
}

std::string RandomData(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, 0);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Records of small numbers, with runs and repeats at many distances.
std::string BinaryData(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        // Draws 2 and 3 both fall to the default, so about half of the rounds write a record of 16
        // bytes valued 0 to 39.
        switch (rng() % 4) {
        case 0: s.append(1 + rng() % 300, static_cast<char>(rng() % 3)); break;
        case 1:
            // Early on there is too little to copy from. Such a round adds nothing and the loop
            // draws again.
            if (s.size() > 10) {
                // Copies reach back up to 40000 bytes, past deflate's 32768-byte window, so some
                // repeats lie too far away to be coded as one match.
                size_t back = 1 + rng() % std::min<size_t>(s.size(), 40000);
                size_t n = 3 + rng() % 300;
                // s.size() grows with each byte, so the source moves along with the end and may
                // run into bytes just written. With back 2 and n 5, a string ending in "ab" gains
                // "ababa".
                for (size_t i = 0; i < n; i++) s += s[s.size() - back];
            }
            break;
        default:
            for (int i = 0; i < 16; i++) s += static_cast<char>(rng() % 40);
        }
    }
    s.resize(size);
    return s;
}

// Compresses in a single deflate call. The checks are EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string ZlibRaw(const std::string& data, int level, int strategy, int windowBits = 15,
                    int memLevel = 8) {
    z_stream z{};
    // Negative window bits make zlib write a raw stream, with no zlib header or checksum.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy), Z_OK);
    // The bound depends on the window and memory settings, so it is taken after deflateInit2. With
    // this much room one Z_FINISH call can reach Z_STREAM_END.
    std::string out(deflateBound(&z, data.size()) + 64, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out is read before deflateEnd and trims the buffer to the bytes written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's raw inflate of the whole stream; false unless it reaches the end of the last block.
bool ZlibInflate(const std::string& stream, std::string* out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    out->clear();
    int r;
    do {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        out->append(buffer, sizeof buffer - z.avail_out);
    } while (r == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

void ExpectDecodes(const std::string& stream, const std::string& expected,
                   const std::string& what) {
    InflateRun run = RunInflate(stream);
    EXPECT_EQ(run.result, 1) << what;
    EXPECT_EQ(run.output.size(), expected.size()) << what;
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole buffers; the size check
    // above gives the readable hint.
    EXPECT_TRUE(run.output == expected) << what;
    // Every decoder block must be given back once the run is over.
    EXPECT_EQ(DecoderBlocksInUse(), 0) << what;
}

struct DataKind {
    const char* name;
    std::string (*make)(size_t, unsigned);
};
const DataKind Kinds[] = {{"text", TextData}, {"binary", BinaryData}, {"random", RandomData}};
// The empty input, one byte, deflate's longest match (258), both sides of its 32768-byte window,
// and a size above the 65535 bytes one stored block can hold.
const size_t Sizes[] = {0, 1, 258, 32767, 32768, 32769, 200000};

TEST(InflateDiff, ZlibEveryLevel) {
    for (const DataKind& kind : Kinds)
        for (size_t size : Sizes) {
            std::string data = kind.make(size, static_cast<unsigned>(size));
            // Level 0 writes stored blocks only, so this loop covers those as well as the
            // compressed ones.
            for (int level = 0; level <= 9; level++)
                ExpectDecodes(ZlibRaw(data, level, Z_DEFAULT_STRATEGY), data,
                              std::string(kind.name) + " size " + std::to_string(size) + " level " +
                                  std::to_string(level));
        }
}

TEST(InflateDiff, ZlibStrategiesAndWindows) {
    // Z_HUFFMAN_ONLY gives no matches, Z_RLE only matches at distance 1, and Z_FIXED no dynamic
    // blocks.
    const int strategies[] = {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const DataKind& kind : Kinds)
        for (size_t size : {size_t{32769}, size_t{200000}}) {
            std::string data = kind.make(size, 7);
            for (int strategy : strategies)
                for (int level : {1, 6, 9})
                    ExpectDecodes(ZlibRaw(data, level, strategy), data,
                                  std::string(kind.name) + " strategy " + std::to_string(strategy) +
                                      " level " + std::to_string(level));
            // Small windows and memory: other block sizes and distances.
            ExpectDecodes(ZlibRaw(data, 9, Z_DEFAULT_STRATEGY, 9, 1), data,
                          std::string(kind.name) + " window 9 memLevel 1");
            ExpectDecodes(ZlibRaw(data, 6, Z_DEFAULT_STRATEGY, 15, 9), data,
                          std::string(kind.name) + " memLevel 9");
        }
}

TEST(InflateDiff, SeveralMegabytesOfMixedData) {
    // The last piece is already compressed, so it hardly shrinks again and follows
    // well-compressible data in the same stream.
    std::string data = TextData(1500000, 1) + RandomData(300000, 2) + BinaryData(1500000, 3) +
                       ZlibRaw(TextData(400000, 4), 9, Z_DEFAULT_STRATEGY);
    for (int level : {1, 6, 9})
        ExpectDecodes(ZlibRaw(data, level, Z_DEFAULT_STRATEGY), data, "mixed");
}

// The fast path as a processor without BMI2 runs it: the same bytes from the same streams.
TEST(InflateDiff, WithoutBmi2TheSame) {
    InflateWithoutBmi2ForTests(true);
    std::string data = TextData(300000, 5) + RandomData(40000, 6) + BinaryData(300000, 7);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, Z_FIXED})
        for (int level : {1, 6, 9})
            ExpectDecodes(ZlibRaw(data, level, strategy), data,
                          "strategy " + std::to_string(strategy) + " level " +
                              std::to_string(level));
    // The setting outlives the test, so it is put back for those that run later in the same
    // process.
    InflateWithoutBmi2ForTests(false);
}

TEST(InflateDiff, LibdeflateHighLevels) {
    // One compressor per level serves all inputs. Level 12 is libdeflate's highest and searches
    // harder than zlib's 9.
    libdeflate_compressor* c[] = {libdeflate_alloc_compressor(1), libdeflate_alloc_compressor(6),
                                  libdeflate_alloc_compressor(9), libdeflate_alloc_compressor(12)};
    for (const DataKind& kind : Kinds)
        for (size_t size : Sizes) {
            std::string data = kind.make(size, 11);
            for (libdeflate_compressor* compressor : c) {
                std::string out(libdeflate_deflate_compress_bound(compressor, data.size()), 0);
                size_t n = libdeflate_deflate_compress(compressor, data.data(), data.size(),
                                                       out.data(), out.size());
                // libdeflate returns 0 when the output does not fit. Even empty input makes a
                // stream of at least one byte, so 0 is a failure for size 0 too.
                ASSERT_GT(n, 0u);
                out.resize(n);
                ExpectDecodes(out, data,
                              std::string("libdeflate ") + kind.name + " " + std::to_string(size));
            }
        }
    for (libdeflate_compressor* compressor : c) libdeflate_free_compressor(compressor);
}

// Deflated entries of archives made by a tool, compared with the files they were made from.
void CheckToolArchive(const std::string& command, const TempDir& dir,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    // Run from inside "in", so that the shell expands * to bare names and the entries carry the
    // same names as files.
    ASSERT_TRUE(RunShell("cd '" + dir.path() + "/in' && " + command + " >/dev/null 2>&1"))
        << command;
    std::vector<ZipEntryBytes> entries = ReadZipEntries(dir.path() + "/out.zip");
    ASSERT_EQ(entries.size(), files.size()) << command;
    int deflated = 0;
    for (const ZipEntryBytes& e : entries) {
        std::string expected;
        for (const auto& f : files)
            if (f.first == e.name) expected = f.second;
        // Method 8 is deflate. Tools store what does not shrink, and those entries have nothing to
        // decode.
        if (e.method != 8) continue;
        deflated++;
        ExpectDecodes(e.data, expected, command + ": " + e.name);
    }
    // Without this an archive of stored entries alone would pass with nothing decoded.
    EXPECT_GT(deflated, 0) << command;
}

TEST(InflateDiff, InfoZipAnd7Zip) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = {
        {"text.txt", TextData(700000, 21)},     {"binary.bin", BinaryData(500000, 22)},
        {"random.bin", RandomData(100000, 23)}, {"small.txt", TextData(40, 24)},
        {"edge.txt", TextData(32769, 25)},
    };
    for (const auto& f : files) dir.Write("in/" + f.first, f.second);
    for (const char* command :
         {"zip -q -X -1 ../out.zip *", "zip -q -X -9 ../out.zip *", "7z a -tzip -mx=1 ../out.zip *",
          "7z a -tzip -mx=9 ../out.zip *", "7z a -tzip -mx=9 -mfb=258 -mpass=15 ../out.zip *"}) {
        // Both tools update an archive that already exists, so each command has to start without
        // one.
        fs::remove(dir.path() + "/out.zip");
        CheckToolArchive(command, dir, files);
    }
}

// Where the data of the last block ends: zlib reports the unused bits of the last byte.
bool EndBitOfBlocks(const std::string& stream, size_t* endBit) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::vector<char> sink(1 << 20);
    int r = Z_OK;
    while (z.avail_in > 0 && r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(sink.data());
        z.avail_out = static_cast<uInt>(sink.size());
        // Z_BLOCK makes inflate return at block boundaries, where data_type describes the
        // position.
        r = inflate(&z, Z_BLOCK);
    }
    // Bit 128 is set when inflate stopped just after a block, and the low three bits count the
    // unused bits of the last byte. With 10 bytes and 3 unused bits, endBit is 80 - 3 = 77.
    bool atBlockEnd = (z.data_type & 128) != 0;
    *endBit = stream.size() * 8 - (z.data_type & 7);
    inflateEnd(&z);
    // A stream that has a last block ends in Z_STREAM_END, not Z_OK, and so gives false.
    return r == Z_OK && atBlockEnd;
}

// The raw streams of the corpus; Go's have no last block, so one (empty, fixed) is added.
TEST(InflateDiff, CorpusRawStreams) {
    std::string corpus = SFX_CORPUS_DIR;
    int checked = 0;
    // The directory iterator does not descend, so nested folders are listed on their own.
    for (const char* folder : {"/wuffs/artificial-deflate", "/wuffs", "/zlib/contrib-puff",
                               "/zlib/contrib-puff/cov-vectors", "/golang-go/compress-flate"}) {
        if (!fs::is_directory(corpus + folder)) continue;  // the corpus subset lacks it
        for (const auto& item : fs::directory_iterator(corpus + folder)) {
            std::string path = item.path().string();
            std::string name = item.path().filename().string();
            bool raw = name.ends_with(".deflate") || name.ends_with(".raw") ||
                       name.ends_with(".golden") || name.find(".expect") != std::string::npos;
            if (!item.is_regular_file() || !raw) continue;
            std::string stream = ReadHostFile(path);
            // Compared as a std::string, since == on two char pointers would compare addresses.
            if (folder == std::string("/golang-go/compress-flate")) {
                size_t endBit;
                ASSERT_TRUE(EndBitOfBlocks(stream, &endBit)) << name;
                stream.resize((endBit + 7) / 8);
                BitWriter w;
                // Copied bit by bit, lowest bit first, so that the added block starts right at
                // endBit. Appended as whole bytes, it would come after the padding bits, which
                // would be read as a block header.
                for (size_t i = 0; i < endBit; i++) w.Bits((stream[i / 8] >> (i % 8)) & 1, 1);
                w.Bits(1, 1);
                w.Bits(1, 2);
                FixedLiteral(w, 256);
                stream = w.Finish();
            }
            std::string expected;
            bool zlibOk = ZlibInflate(stream, &expected);
            InflateRun run = RunInflate(stream);
            // zlib decides what is valid: a stream it refuses must fail here as well.
            EXPECT_EQ(run.result, zlibOk ? 1 : 0) << name;
            if (zlibOk) {
                EXPECT_TRUE(run.output == expected) << name;
            }
            if (zlibOk && fs::exists(path + ".decompressed")) {
                EXPECT_TRUE(run.output == ReadHostFile(path + ".decompressed")) << name;
            }
            EXPECT_EQ(DecoderBlocksInUse(), 0) << name;
            checked++;
        }
    }
    // Folders that are absent are skipped, so this keeps the test from passing on a nearly empty
    // corpus.
    EXPECT_GT(checked, 20);
}

}  // namespace
