// Damaged and hostile self-extractors, each run as the whole program (start-up, then the quiet
// extraction) in a sandbox whose folders are every drive the program can reach, by a user who
// declines every question. Whatever the bytes, the run must end, write nothing outside the
// destination, leave its own file alone, and report every file it could not extract whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/settings.h"
#include "support/fixtures.h"
#include "support/hostile_run.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "support/zip_entries.h"
#include "ui/winmain.h"

namespace fs = std::filesystem;

namespace {

constexpr char Destination[] = "C:\\OUT";

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Where the records of a self-extractor lie: found from its end-of-central-directory record.
size_t EndRecord(const std::vector<uint8_t>& b) {
    for (size_t at = b.size() - 22;; at--) {
        if (b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == 5 && b[at + 3] == 6) return at;
        if (at == 0) return std::string::npos;
    }
}
size_t CentralHeader(const std::vector<uint8_t>& b, int index) {
    size_t at = Get32(b, EndRecord(b) + 16);
    for (int i = 0; i < index; i++)
        at += 46 + Get16(b, at + 28) + Get16(b, at + 30) + Get16(b, at + 32);
    return at;
}
size_t LocalHeader(const std::vector<uint8_t>& b, int index) {
    return Get32(b, CentralHeader(b, index) + 42);
}

// One entry of a test zip: its name, its data (or that many zero bytes) and its method.
struct Entry {
    std::string name;
    std::string data;
    bool deflate = false;
    size_t zeros = 0;  // when non-zero: the data is this many zero bytes
};

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : s) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

const char ZipMaker[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for line in open(sys.argv[2]):
        method, name, data = line.split()
        name = bytes.fromhex(name).decode('latin-1')
        data = b'\0' * int(data[1:]) if data.startswith('*') else bytes.fromhex(data[1:])
        info = zipfile.ZipInfo(name, date_time=(2001, 2, 3, 4, 5, 6))
        info.compress_type = zipfile.ZIP_DEFLATED if method == '8' else zipfile.ZIP_STORED
        if name.endswith('/'):
            info.external_attr = 0x10
        z.writestr(info, data)
)";

class BadInput : public ::testing::Test {
  protected:
    // A zip of the entries made by Python's zipfile, wrapped by mksfx behind a small stand-in
    // stub, in quiet mode with the destination C:\OUT.
    std::vector<uint8_t> SelfExtractor(const std::vector<Entry>& entries,
                                       const std::string& options = "") {
        // One line an entry: method, name in hex, then "x" and the data in hex or "*" and a
        // count of zero bytes.
        std::string list;
        for (const Entry& e : entries)
            list += std::string(e.deflate ? "8 " : "0 ") + Hex(e.name) + " " +
                    (e.zeros ? "*" + std::to_string(e.zeros) : "x" + Hex(e.data)) + "\n";
        return Wrap(MakeZip(work.Write("entries.txt", list)), options);
    }

    std::string MakeZip(const std::string& spec) {
        std::string zip = work.path() + "/test" + std::to_string(++zips) + ".zip";
        EXPECT_TRUE(RunPython(ZipMaker, Quote(zip) + " " + Quote(spec)));
        return zip;
    }

    std::vector<uint8_t> Wrap(const std::string& zip, const std::string& options = "") {
        std::string stub = work.path() + "/stub.exe";
        WriteBytes(stub, FakeStub(600));
        std::string exe = zip + ".exe", messages;
        EXPECT_EQ(RunMksfx("--stub " + Quote(stub) + " -o " + Quote(exe) + " --quiet --dest " +
                               Quote(Destination) + " " + options + " " + Quote(zip),
                           &messages),
                  0)
            << messages;
        return ReadBytes(exe);
    }

    // What every run must give, whatever the input.
    void ExpectSafe(const HostileRun& run, const std::string& what) {
        EXPECT_FALSE(run.gaveUp) << what << ": the program kept asking";
        EXPECT_FALSE(run.moduleChanged) << what << ": the program changed its own file";
        for (const std::string& path : run.outside)
            ADD_FAILURE() << what << ": made " << path << " outside the destination "
                          << run.destination;
    }

    // A file the user was not told about must hold what one of the entries holds.
    void ExpectNoDamagedFileUnreported(const HostileRun& run, const std::set<std::string>& contents,
                                       const std::string& what) {
        for (const auto& [path, content] : run.files) {
            if (contents.count(content)) continue;
            std::string leaf = fs::path(path).filename().string();
            EXPECT_TRUE(run.Showed(leaf)) << what << ": " << path << " (" << content.size()
                                          << " bytes) is damaged and was not reported";
        }
    }

    void TearDown() override { DisarmFileFaults(); }

    HostileSandbox box;
    TempDir work;
    int zips = 0;
};

const std::vector<Entry> SmallArchive = {
    {"readme.txt", "Read me first: this archive holds two files.\n", false},
    {"docs/guide.txt", "A guide, compressed: guide guide guide guide guide guide guide.\n", true},
};

std::set<std::string> ContentsOf(const std::vector<Entry>& entries) {
    std::set<std::string> contents;
    for (const Entry& e : entries) contents.insert(e.zeros ? std::string(e.zeros, '\0') : e.data);
    return contents;
}

std::string FileIn(const HostileRun& run, const std::string& path) {
    for (const auto& [name, content] : run.files)
        if (name == path) return content;
    return "(missing)";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

class HostileNames : public BadInput, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileNames, StayInsideTheDestinationOrAreRefused) {
    setenv("W16_WINVER", GetParam(), 1);
    std::string deep;
    for (int i = 0; i < 60; i++) deep += "d/";
    std::vector<Entry> entries = {
        {"../up.txt", "up"},
        {"a/../../up2.txt", "up2"},
        {"..\\back.txt", "back"},
        {"mixed/..\\../mixed.txt", "mixed"},
        {"..", "dots"},
        {"x/..", "dots2"},
        {"/root.txt", "root"},
        {"\\root2.txt", "root2"},
        {"C:\\drive.txt", "drive"},
        {"C:/drive2.txt", "drive2"},
        {"\\\\server\\share\\unc.txt", "unc"},
        {"nulXname.txt", "nul"},
        {std::string(255, 'n'), "255"},
        {std::string(300, 'm'), "300"},
        {std::string(4200, 'p'), "4200"},
        {deep + "deep.txt", "deep"},
        {"good.txt", "good"},
    };
    std::vector<uint8_t> exe = SelfExtractor(entries);
    // A NUL byte inside the stored name, in both headers.
    for (size_t at = 0; at + 8 <= exe.size(); at++)
        if (memcmp(&exe[at], "nulXname", 8) == 0) exe[at + 3] = 0;

    HostileRun run = box.Run(exe);
    ExpectSafe(run, "hostile names");
    EXPECT_EQ(run.result, 3);  // the refused names were not extracted
    EXPECT_EQ(run.destination, "c/OUT");
    EXPECT_EQ(FileIn(run, "good.txt"), "good");
    EXPECT_EQ(FileIn(run, deep + "deep.txt"), "deep");
    // Names with a ".." component are skipped; nothing of them appears anywhere.
    for (const auto& [path, content] : run.files)
        EXPECT_TRUE(content != "up" && content != "up2" && content != "back" &&
                    content != "mixed" && content != "dots" && content != "dots2")
            << path << " holds a refused entry";
    // Absolute and drive names land below the destination (ExpectSafe) with their data.
    std::set<std::string> written;
    for (const auto& [path, content] : run.files) written.insert(content);
    for (const char* data : {"root", "root2", "drive", "drive2", "unc", "nul"})
        EXPECT_TRUE(written.count(data)) << "the entry holding \"" << data << "\" is missing";
    // A path longer than the host takes is reported, not cut; so is a name longer than the
    // host takes, where names are the host's own (8.3 names are short whatever the stored one).
    EXPECT_TRUE(run.Showed("its name is too long")) << run.shown.size() << " screens";
    EXPECT_FALSE(written.count("4200"));
    const bool longNames = std::string(GetParam()) == "3.95";
    EXPECT_EQ(run.Showed("longer than the 255 bytes"), longNames);
    EXPECT_TRUE(written.count("255"));
    EXPECT_NE(written.count("300"), longNames);
    unsetenv("W16_WINVER");
}

INSTANTIATE_TEST_SUITE_P(LongAndShortNames, HostileNames, ::testing::Values("3.95", "3.10"));

// ---------------------------------------------------------------------------------------------
// Zip bombs

TEST_F(BadInput, HighRatioEntryIsWrittenWhole) {
    // 64 MiB of zeros in about 64 KiB of deflate data.
    std::vector<Entry> entries = {{"zeros.bin", "", true, 64u << 20}, {"after.txt", "after"}};
    HostileRun run = box.Run(SelfExtractor(entries));
    ExpectSafe(run, "high ratio");
    EXPECT_EQ(FileIn(run, "after.txt"), "after");
    EXPECT_EQ(fs::file_size(box.driveC() + "/OUT/zeros.bin"), 64u << 20);
    EXPECT_TRUE(run.shown.empty()) << run.shown[0];
}

TEST_F(BadInput, EntryThatInflatesPastItsDeclaredSizeStopsThere) {
    // 64 MiB of zeros whose headers say 1,000 bytes: the run must not go on filling the disk.
    std::vector<Entry> entries = {{"zeros.bin", "", true, 64u << 20}, {"after.txt", "after"}};
    std::vector<uint8_t> exe = SelfExtractor(entries);
    Put32(exe, CentralHeader(exe, 0) + 24, 1000);
    Put32(exe, LocalHeader(exe, 0) + 22, 1000);
    HostileRun run = box.Run(exe);
    ExpectSafe(run, "declared size exceeded");
    EXPECT_EQ(FileIn(run, "after.txt"), "after");
    // Nothing of the failed entry is left, under its name or a temporary one.
    EXPECT_FALSE(fs::exists(box.driveC() + "/OUT/zeros.bin"));
    EXPECT_EQ(fs::directory_iterator(box.driveC() + "/OUT")->path().filename(), "after.txt");
    EXPECT_TRUE(run.Showed("zeros.bin"));
}

TEST_F(BadInput, OverlappingEntriesShareOneLocalHeader) {
    // Forty central headers, each naming the same local header and its 4 MiB of zeros.
    std::vector<uint8_t> exe = SelfExtractor({{"zeros.bin", "", true, 4u << 20}});
    size_t end = EndRecord(exe), central = CentralHeader(exe, 0);
    std::vector<uint8_t> header(exe.begin() + central, exe.begin() + end);
    std::vector<uint8_t> tail(exe.begin() + end, exe.end());
    exe.resize(central);
    for (int i = 0; i < 40; i++) {
        std::vector<uint8_t> copy = header;
        std::string name = "zeros" + std::to_string(100 + i);  // as long as "zeros.bin"
        memcpy(&copy[46], name.data(), 9);
        exe.insert(exe.end(), copy.begin(), copy.end());
    }
    Put16(tail, 8, 40);
    Put16(tail, 10, 40);
    Put32(tail, 12, static_cast<uint32_t>(40 * header.size()));
    exe.insert(exe.end(), tail.begin(), tail.end());

    HostileRun run = box.Run(exe);
    ExpectSafe(run, "overlapping entries");
    EXPECT_EQ(run.files.size(), 40u);
    for (const auto& [path, content] : run.files) EXPECT_EQ(content.size(), 4u << 20) << path;
}

// ---------------------------------------------------------------------------------------------
// Header fields that lie

struct FieldLie {
    const char* what;
    int record;     // 0 central header of the first entry, 1 its local header, 2 the end record
    size_t offset;  // within the record
    int width;      // 2 or 4 bytes
    uint32_t value;
    bool secondSurvives = true;      // the second entry can still be reached and written
    const char* told = "first.txt";  // what the user hears when the first is not written
};

class LyingHeaders : public BadInput, public ::testing::WithParamInterface<FieldLie> {};

TEST_P(LyingHeaders, EndInTimeAndKeepTheOtherEntries) {
    const FieldLie& lie = GetParam();
    std::vector<Entry> entries = {
        {"first.txt", std::string(3000, 'f'), true},
        {"second.txt", "the second entry is intact", false},
    };
    std::vector<uint8_t> exe = SelfExtractor(entries);
    size_t at = lie.record == 0   ? CentralHeader(exe, 0)
                : lie.record == 1 ? LocalHeader(exe, 0)
                                  : EndRecord(exe);
    if (lie.width == 4)
        Put32(exe, at + lie.offset, lie.value);
    else
        Put16(exe, at + lie.offset, static_cast<uint16_t>(lie.value));

    HostileRun run = box.Run(exe);
    ExpectSafe(run, lie.what);
    ExpectNoDamagedFileUnreported(run, ContentsOf(entries), lie.what);
    if (lie.secondSurvives) {
        EXPECT_EQ(FileIn(run, "second.txt"), "the second entry is intact") << lie.what;
    }
    // The first entry either comes out whole or the user hears about it.
    if (FileIn(run, "first.txt") != entries[0].data) {
        EXPECT_TRUE(run.Showed(lie.told)) << lie.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndOffsets, LyingHeaders,
    ::testing::Values(FieldLie{"compressed size 2^31", 0, 20, 4, 0x80000000u},
                      FieldLie{"compressed size 2^32-1", 0, 20, 4, 0xFFFFFFFFu},
                      FieldLie{"compressed size 2^31-1", 0, 20, 4, 0x7FFFFFFFu},
                      FieldLie{"uncompressed size 2^31", 0, 24, 4, 0x80000000u},
                      FieldLie{"uncompressed size 2^32-1", 0, 24, 4, 0xFFFFFFFFu},
                      FieldLie{"local header offset 2^31", 0, 42, 4, 0x80000000u},
                      FieldLie{"local header offset 2^31-16", 0, 42, 4, 0x7FFFFFF0u},
                      FieldLie{"local header offset 2^32-1", 0, 42, 4, 0xFFFFFFFFu},
                      FieldLie{"local name length 65535", 1, 26, 2, 0xFFFF},
                      FieldLie{"local extra length 65535", 1, 28, 2, 0xFFFF},
                      // The walk cannot step over the name: the rest of the directory is lost.
                      FieldLie{"central name length 65535", 0, 28, 2, 0xFFFF, false,
                               "damaged or incomplete"},
                      FieldLie{"method 99", 0, 10, 2, 99},
                      // The user, asked for a password, cancels: the run ends there.
                      FieldLie{"local flags say encrypted", 1, 6, 2, 1, false}),
    [](const ::testing::TestParamInfo<FieldLie>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; p++)
            if (isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(BadInput, EncryptedEntryWhoseHeaderLiesPastTheEnd) {
    // No password can open an entry whose encryption header cannot be read: the user hears
    // that it is damaged instead of being asked for one until they give up the whole run.
    std::vector<Entry> entries = {{"first.txt", std::string(3000, 'f'), true},
                                  {"second.txt", "the second entry is intact"}};
    std::vector<uint8_t> exe = SelfExtractor(entries);
    Put16(exe, LocalHeader(exe, 0) + 6, 1);
    Put16(exe, LocalHeader(exe, 0) + 28, 0xFFFF);
    HostileRun run = box.Run(exe);
    ExpectSafe(run, "encryption header past the end");
    EXPECT_FALSE(run.Showed("password"));
    EXPECT_TRUE(run.Showed("first.txt"));
    EXPECT_EQ(FileIn(run, "second.txt"), "the second entry is intact");
}

TEST_F(BadInput, EndRecordClaiming65535EntriesWithTwoPresent) {
    std::vector<uint8_t> exe = SelfExtractor(SmallArchive);
    size_t end = EndRecord(exe);
    Put16(exe, end + 8, 0xFFFF);
    Put16(exe, end + 10, 0xFFFF);
    HostileRun run = box.Run(exe);
    ExpectSafe(run, "65535 entries");
    ExpectNoDamagedFileUnreported(run, ContentsOf(SmallArchive), "65535 entries");
    EXPECT_EQ(FileIn(run, "readme.txt"), SmallArchive[0].data);
    EXPECT_EQ(FileIn(run, "docs/guide.txt"), SmallArchive[1].data);
    EXPECT_TRUE(run.Showed("damaged or incomplete")) << "the missing entries went unreported";
    EXPECT_EQ(run.result, ExitNotAllExtracted);
}

TEST_F(BadInput, DirectoryOffsetPastTheEnd) {
    for (uint32_t offset : {0x00100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> exe = SelfExtractor(SmallArchive);
        Put32(exe, EndRecord(exe) + 16, offset);
        HostileRun run = box.Run(exe);
        std::string what = "directory at " + std::to_string(offset);
        ExpectSafe(run, what);
        EXPECT_TRUE(run.files.empty()) << what;
        EXPECT_TRUE(run.Showed("damaged or incomplete")) << what << ": nothing was said";
        EXPECT_EQ(run.result, ExitNotAllExtracted) << what;
    }
}

// Progress counts in 64 bits: past 2 and 4 GiB it neither wraps nor stops.
TEST(SinkCount, CountsOnPast2And4GiB) {
    ResetState();
    sfx.totalSize = INT64_C(5) << 30;
    sfx.bytesDone = 0x7FFFFFF0;
    AddProgress(0x100);
    EXPECT_EQ(sfx.bytesDone, INT64_C(0x800000F0));
    sfx.bytesDone = 0xFFFFFFF0;
    AddProgress(0x100);
    EXPECT_EQ(sfx.bytesDone, INT64_C(0x1000000F0));
    EXPECT_EQ(PerMille(sfx.bytesDone, sfx.totalSize), 800);
    ResetState();
}

namespace {

std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
    return s;
}

// A stored entry's local header and data, the compressed size field as given.
std::string LocalEntry(const std::string& name, const std::string& data, uint32_t compressed,
                       uint32_t uncompressed) {
    uint32_t crc = Crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return std::string("PK\3\4\x14\0\0\0\0\0\0\0\0\0", 14) + Le32(crc) + Le32(compressed) +
           Le32(uncompressed) + static_cast<char>(name.size()) + std::string(3, '\0') + name + data;
}

// The first volume of a set in quiet mode with the destination C:\OUT.
std::vector<uint8_t> QuietFirstVolume(bool moreVolumes, const std::string& data) {
    std::string bytes = FirstVolumeBytes(moreVolumes, "");
    bytes.resize(bytes.size() - 7);
    bytes += std::string("\0\1\1C:\\OUT\0\0\0\0", 13) + data;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Multi-volume entries are stepped over by their local sizes: one that leads back to its own
// header must not make the run go round for ever.
TEST_F(BadInput, MultiVolumeSizesThatLie) {
    alarm(240);  // a run that never ends fails here instead of stalling the suite
    for (uint32_t size : {0xFFFFFFFFu - 37, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        std::string what = "local compressed size " + std::to_string(size);
        HostileRun run = box.Run(QuietFirstVolume(
            false, LocalEntry("loop.txt", "", size, 0) + LocalEntry("after.txt", "after", 5, 5)));
        ExpectSafe(run, what);
        ExpectNoDamagedFileUnreported(run, {"", "after"}, what);
        EXPECT_EQ(FileIn(run, "after.txt"), "after") << what;
    }
    alarm(0);
}

// A continuation volume whose size field says anything at all.
TEST_F(BadInput, ContinuationSizesThatLie) {
    alarm(240);
    std::string cut(1000, 'c');
    for (uint32_t size : {0x80000000u, 0xFFFFFFFFu, 0u, 1u, 500u, 0x7FFFFFFFu}) {
        std::string what = "continuation size " + std::to_string(size);
        std::string first = LocalEntry("cut.bin", cut, 0, 1000);
        first.resize(first.size() - 500);  // the volume ends inside the entry
        std::string second = ContinuationVolumeBytes(
            2, false, size, cut.substr(500) + LocalEntry("next.txt", "next", 4, 4));
        HostileRun run = box.Run(QuietFirstVolume(true, first), "", [&] {
            WriteBytes(box.driveC() + "/SETUP2.EXE",
                       std::vector<uint8_t>(second.begin(), second.end()));
        });
        ExpectSafe(run, what);
        ExpectNoDamagedFileUnreported(run, {cut, "next"}, what);
    }
    alarm(0);
}

// ---------------------------------------------------------------------------------------------
// Truncations and bit flips

TEST_F(BadInput, EveryTruncation) {
    std::vector<uint8_t> exe = SelfExtractor(SmallArchive);
    std::set<std::string> contents = ContentsOf(SmallArchive);
    size_t magic = 600;  // the stand-in stub's size
    for (size_t length = 0; length < exe.size(); length++) {
        std::vector<uint8_t> cut(exe.begin(), exe.begin() + length);
        HostileRun run = box.Run(cut);
        std::string what = "cut to " + std::to_string(length) + " bytes";
        ExpectSafe(run, what);
        ExpectNoDamagedFileUnreported(run, contents, what);
        // Every cut file is incomplete: something must be said, and the run cannot end as
        // if every entry had been extracted.
        EXPECT_FALSE(run.shown.empty()) << what << ": the run ended without a word";
        EXPECT_NE(run.result, ExitExtracted) << what << ": a cut file passed for a whole one";
        if (length < magic + 8) {
            EXPECT_TRUE(run.Showed("holds no archive")) << what;
        }
        if (HasFailure()) return;
    }
}

class BitFlips : public BadInput, public ::testing::WithParamInterface<int> {};

// Each part flips other bytes: the stub and trailer, then the zip's local data, then its
// directory. Every bit of the trailer and the zip is flipped once; in the stub, one bit a byte.
TEST_P(BitFlips, EachSingleBit) {
    std::vector<uint8_t> exe = SelfExtractor(SmallArchive);
    std::set<std::string> contents = ContentsOf(SmallArchive);
    size_t stub = 600, zip = LocalHeader(exe, 0), central = CentralHeader(exe, 0);
    size_t from = GetParam() == 0 ? 0 : GetParam() == 1 ? zip : central;
    size_t to = GetParam() == 0 ? zip : GetParam() == 1 ? central : exe.size();
    for (size_t at = from; at < to; at++) {
        for (int bit = 0; bit < 8; bit++) {
            if (at < stub && bit != static_cast<int>(at % 8)) continue;
            std::vector<uint8_t> flipped = exe;
            flipped[at] ^= static_cast<uint8_t>(1 << bit);
            HostileRun run = box.Run(flipped);
            std::string what = "bit " + std::to_string(bit) + " of byte " + std::to_string(at);
            ExpectSafe(run, what);
            ExpectNoDamagedFileUnreported(run, contents, what);
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StubTrailerLocalDataDirectory, BitFlips, ::testing::Values(0, 1, 2));

// ---------------------------------------------------------------------------------------------
// The destination

namespace {

// A read-only file system of its own (tmpfs) when the tests may mount one.
class ReadOnlyMount {
  public:
    ~ReadOnlyMount() {
        if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Start(const std::string& folder) {
        fs::create_directories(folder);
        if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return false;
        folder_ = folder;
        return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string folder_;
};

// Files larger than the limit cannot be written; the write that would pass it fails.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        previous_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    struct rlimit saved_;
    sighandler_t previous_;
};

const std::vector<Entry> FullDiskArchive = {
    {"small.txt", "fits", false},
    {"stored.bin", std::string(300000, 's'), false},
    {"deflated.bin", std::string(300000, 'd'), true},
    {"last.txt", "also fits", false},
};

// The files that do not fit are reported; the small one before them is whole. (On a full disk
// the one after them may not fit either: the partial files stay, as the user chose No.)
void ExpectFullDiskReported(const HostileRun& run) {
    EXPECT_EQ(FileIn(run, "small.txt"), "fits");
    for (const char* name : {"stored.bin", "deflated.bin"})
        EXPECT_TRUE(run.Showed(std::string("OUT\\") + name)) << name << " was not reported";
    EXPECT_TRUE(run.Showed("could not be written"));
}

}  // namespace

// The disk fills in the write of stored.bin (one block): that write stores part of its bytes,
// every later one none.
TEST_F(BadInput, FullDisk) {
    std::vector<uint8_t> exe = SelfExtractor(FullDiskArchive);
    HostileRun run = box.Run(exe, "", nullptr, [] {
        ArmFileFault({FileCall::Write, 1, DosErrDiskFull, FaultFromThenOn, 1000});
    });
    EXPECT_GT(FileFaultsFired(), 1);
    DisarmFileFaults();
    ExpectSafe(run, "full disk");
    ExpectNoDamagedFileUnreported(run, ContentsOf(FullDiskArchive), "full disk");
    ExpectFullDiskReported(run);
}

// The host refuses the writes past a file-size limit: each big file fails, the last fits.
TEST_F(BadInput, FileSizeLimitOnTheHost) {
    std::vector<uint8_t> exe = SelfExtractor(FullDiskArchive);
    std::unique_ptr<FileSizeLimit> limit;
    HostileRun run = box.Run(exe, "", [&] { limit = std::make_unique<FileSizeLimit>(100000); });
    limit.reset();
    ExpectSafe(run, "file size limit");
    ExpectNoDamagedFileUnreported(run, ContentsOf(FullDiskArchive), "file size limit");
    ExpectFullDiskReported(run);
    EXPECT_EQ(FileIn(run, "last.txt"), "also fits");
}

// One write stores fewer bytes than asked and reports no error: only that file is reported,
// the others are whole. Each file here takes one write.
TEST_F(BadInput, ShortWrite) {
    const std::vector<Entry> entries = {
        {"small.txt", "fits", false},
        {"stored.bin", std::string(4000, 's'), false},
        {"deflated.bin", std::string(20000, 'd'), true},
        {"last.txt", "also fits", false},
    };
    std::vector<uint8_t> exe = SelfExtractor(entries);
    for (int shortened : {1, 2}) {
        HostileRun run = box.Run(exe, "", nullptr, [&] {
            ArmFileFault({FileCall::Write, shortened, DosErrDiskFull, FaultOnce, 100});
        });
        EXPECT_EQ(FileFaultsFired(), 1);
        DisarmFileFaults();
        const std::string& name = entries[shortened].name;
        ExpectSafe(run, name);
        ExpectNoDamagedFileUnreported(run, ContentsOf(entries), name);
        EXPECT_TRUE(run.Showed("OUT\\" + name)) << name << " was not reported";
        for (const Entry& e : entries) {
            if (e.name == name) continue;
            EXPECT_TRUE(FileIn(run, e.name) == e.data) << e.name;
        }
    }
}

// A destination that refuses new files and folders: nothing is made, the failure is reported.
TEST_F(BadInput, ReadOnlyDestination) {
    HostileRun run = box.Run(
        SelfExtractor(SmallArchive), "", [&] { fs::create_directories(box.driveC() + "/OUT"); },
        [] {
            ArmFileFault({FileCall::Create, 0, DosErrAccessDenied});
            ArmFileFault({FileCall::MakeFolder, 0, DosErrAccessDenied});
        });
    DisarmFileFaults();
    ExpectSafe(run, "read-only destination");
    EXPECT_TRUE(run.files.empty());
    EXPECT_TRUE(run.Showed("OUT\\readme.txt")) << "the failed file was not reported";
}

// The same on the host: a read-only file system, or for a user other than root a folder
// without write permission.
TEST_F(BadInput, ReadOnlyDestinationOnTheHost) {
    ReadOnlyMount readOnly;
    bool ready = false;
    std::string out = box.driveC() + "/OUT";
    HostileRun run = box.Run(SelfExtractor(SmallArchive), "", [&] {
        ready = readOnly.Start(out);
        if (!ready && geteuid() != 0) {
            fs::create_directories(out);
            fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
            ready = true;
        }
    });
    if (!ready) GTEST_SKIP() << "root without the right to mount: no folder is read-only to it";
    ExpectSafe(run, "read-only destination");
    EXPECT_TRUE(run.files.empty());
    EXPECT_TRUE(run.Showed("OUT\\readme.txt")) << "the failed file was not reported";
}

// Each file call of a run fails in turn, once or from then on: the run ends safely, and a file
// that is not whole, or missing, is never left unsaid.
TEST_F(BadInput, EachFileCallFails) {
    alarm(240);
    std::vector<uint8_t> exe = SelfExtractor(SmallArchive);
    std::set<std::string> contents = ContentsOf(SmallArchive);
    const FileCall calls[] = {FileCall::Open,      FileCall::Create, FileCall::Read,
                              FileCall::Write,     FileCall::Seek,   FileCall::Close,
                              FileCall::MakeFolder};
    // As the host makes the files, and where it makes no unnamed file (a temporary name then).
    for (bool named : {false, true}) {
        RefuseUnnamedFiles(named);
        for (FileCall call : calls) {
            for (FaultRepeat repeat : {FaultOnce, FaultFromThenOn}) {
                for (long n = 0;; n++) {
                    HostileRun run = box.Run(exe, "", nullptr, [&] {
                        ArmFileFault({call, n, DosErrAccessDenied, repeat});
                    });
                    bool fired = FileFaultsFired() > 0;
                    DisarmFileFaults();
                    if (!fired) break;
                    std::string what = "file call " + std::to_string(static_cast<int>(call)) + " " +
                                       std::to_string(n) +
                                       (repeat == FaultOnce ? " fails" : " on fail") +
                                       (named ? " (named temporary files)" : "");
                    ExpectSafe(run, what);
                    ExpectNoDamagedFileUnreported(run, contents, what);
                    if (run.files.size() < SmallArchive.size()) {
                        EXPECT_FALSE(run.shown.empty())
                            << what << ": a file is missing without a word";
                    }
                    if (HasFailure()) {
                        RefuseUnnamedFiles(false);
                        return;
                    }
                }
            }
        }
    }
    RefuseUnnamedFiles(false);
    alarm(0);
}

// The read of the trailer's strings fails: the run says so and extracts nothing, anywhere.
TEST_F(BadInput, UnreadableTrailer) {
    HostileRun run = box.Run(SelfExtractor(SmallArchive), "", nullptr, [] {
        // The search for the trailer seeks once; the second seek is to the byte at 0x1E2.
        ArmFileFault({FileCall::Seek, 1, DosErrAccessDenied, FaultOnce});
    });
    EXPECT_EQ(FileFaultsFired(), 1);
    DisarmFileFaults();
    ExpectSafe(run, "unreadable trailer");
    EXPECT_EQ(run.result, ExitNothingToRun);
    EXPECT_TRUE(run.Showed("could not be read"));
    EXPECT_TRUE(run.created.empty());
}

TEST_F(BadInput, DestinationIsAFile) {
    std::string out = box.driveC() + "/OUT";
    HostileRun run = box.Run(SelfExtractor(SmallArchive), "", [&] {
        WriteBytes(out, {'k', 'e', 'e', 'p'});
    });
    ExpectSafe(run, "destination is a file");
    EXPECT_TRUE(run.Showed("unable to create the folder C:\\OUT"));
    EXPECT_EQ(ReadHostFile(out), "keep");
    EXPECT_TRUE(run.created.empty());
}
