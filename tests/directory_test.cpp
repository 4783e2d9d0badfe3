// The zip directory of self-extractors built by mksfx around zips from real tools.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/state.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

namespace {

// Makes zips with Python's zipfile: argv[1] the zip, argv[2] the case.
const char ZipMaker[] = R"(
import sys, zipfile, struct
path, case = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    if case.startswith('comment'):
        z.writestr('a.txt', b'a' * 1000)
        z.writestr('b.txt', b'b' * 234)
        z.comment = b'c' * int(case[len('comment'):])
    elif case == 'extras':
        for i in range(5):
            info = zipfile.ZipInfo('file%d.bin' % i)
            block = b'x' * (4000 + 7 * i)
            info.extra = struct.pack('<HH', 0xCAFE, len(block)) + block
            info.comment = b'm' * (3000 + i)
            z.writestr(info, b'%d' % i * (100 + i))
    elif case == 'folders':
        z.writestr('docs/', b'')
        z.writestr('docs/sub/', b'')
        z.writestr('docs/sub/x.txt', b'x' * 70000)
    elif case == 'empty':
        pass
    elif case == 'tiny':
        z.writestr('t', b'tiny')
    elif case == 'many':
        for i in range(70000):
            z.writestr(zipfile.ZipInfo('%05d' % i), b'x')
)";

// Drops the Zip64 end record and its locator of argv[1] (a zip or a self-extractor) and writes
// argv[2] as the end record's entry counts, as writers without Zip64 left more than 65,535.
const char DropZip64[] = R"(
import sys, struct
b = open(sys.argv[1], 'rb').read()
end, record = b.rfind(b'PK\x05\x06'), b.rfind(b'PK\x06\x06')
assert end - record == 56 + 20
tail = bytearray(b[end:])
tail[8:12] = struct.pack('<HH', int(sys.argv[2]), int(sys.argv[2]))
open(sys.argv[1], 'wb').write(b[:record] + tail)
)";

struct Totals {
    int64_t entries, total;
};

class Directory : public ::testing::Test {
  protected:
    void TearDown() override { CloseArchive(); }
    std::string PythonZip(const std::string& which) {
        std::string zip = dir.path() + "/" + which + ".zip";
        EXPECT_TRUE(RunPython(ZipMaker, Quote(zip) + " " + which)) << which;
        return zip;
    }
    std::string Wrap(const std::string& zip, const std::string& stub = BuildPath("sfxstub")) {
        std::string out = zip + ".exe";
        std::string messages;
        EXPECT_EQ(
            RunMksfx("--stub " + Quote(stub) + " --title T -o " + Quote(out) + " " + Quote(zip),
                     &messages),
            0)
            << messages;
        return out;
    }
    // What unzip -l reports in its last line: total bytes and the number of entries.
    Totals UnzipTotals(const std::string& path) {
        std::string listing = RunCommand("unzip -l " + Quote(path) + " | tail -1");
        long total = -1, entries = -1;
        sscanf(listing.c_str(), "%ld %ld", &total, &entries);
        return {entries, total};
    }
    Totals StubTotals(const std::string& exe) {
        StartUpOn(exe);
        Totals t = {sfx.entryCount, sfx.totalSize};
        CloseArchive();
        return t;
    }
    TempDir dir;
};

TEST_F(Directory, StubReportsWhatUnzipReports) {
    // A folder tree zipped by Info-ZIP, folder entries included.
    TempDir tree;
    tree.Write("readme.txt", "hello\n");
    tree.Write("docs/guide.txt", std::string(20000, 'g'));
    tree.Write("docs/deep/er/file.bin", std::string(12345, '\x99'));
    tree.Write("empty.txt", "");
    std::string zip = dir.path() + "/tree.zip";
    int status;
    RunCommand("cd " + Quote(tree.path()) + " && zip -q -r " + Quote(zip) + " .", &status);
    ASSERT_EQ(status, 0);
    std::string exe = Wrap(zip);
    Totals unzip = UnzipTotals(zip);
    ASSERT_GT(unzip.entries, 0);

    // The stub itself, run as the program it is, in quiet mode: it extracts into its current
    // folder what unzip lists.
    std::string quiet = zip + ".quiet.exe";
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet -o " + Quote(quiet) +
                       " " + Quote(zip)),
              0);
    TempDir run;
    RunCommand("cd " + Quote(run.path()) + " && " + Quote(quiet), &status);
    EXPECT_EQ(status, 0);
    long entries = 0, bytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(run.path())) {
        entries++;
        if (e.is_regular_file()) bytes += static_cast<long>(e.file_size());
    }
    EXPECT_EQ(entries, unzip.entries);
    EXPECT_EQ(bytes, unzip.total);

    // The combined file is still a zip to other tools, its offsets made absolute.
    RunCommand("unzip -tq " + Quote(exe), &status);
    EXPECT_EQ(status, 0);
    Totals loaded = StubTotals(exe);
    EXPECT_EQ(loaded.entries, unzip.entries);
    EXPECT_EQ(loaded.total, unzip.total);
}

TEST_F(Directory, EndRecordFoundAcrossWindows) {
    // The record lands at the start of the first window (comment 978), across its border
    // (979 to 981), in an earlier window, and behind the longest comment.
    for (int comment : {0, 978, 979, 980, 981, 982, 1968, 1970, 5000, 65535}) {
        std::string which = "comment" + std::to_string(comment);
        Totals t = StubTotals(Wrap(PythonZip(which)));
        EXPECT_EQ(t.entries, 2) << which;
        EXPECT_EQ(t.total, 1234) << which;
    }
}

TEST_F(Directory, CommentHoldingTheSignatureWinsAsTheNearest) {
    std::string exe = Wrap(PythonZip("comment200"));
    std::vector<uint8_t> file = ReadBytes(exe);
    // Put a record declaring no entries into the comment, as a stray copy would be.
    size_t at = file.size() - 100;
    const uint8_t stray[] = {0x50, 0x4B, 5, 6};
    std::copy(std::begin(stray), std::end(stray), file.begin() + at);
    WriteBytes(exe, file);
    StartUpOn(exe);
    EXPECT_EQ(sfx.eocdOffset, static_cast<LONG>(at));
    EXPECT_EQ(sfx.entryCount, 0);
    // mksfx refuses such a zip, since the stub would misread it.
    std::string zip = PythonZip("comment200");
    std::vector<uint8_t> bytes = ReadBytes(zip);
    std::copy(std::begin(stray), std::end(stray), bytes.end() - 50);
    WriteBytes(zip, bytes);
    std::string messages;
    EXPECT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(zip + ".exe") +
                           " " + Quote(zip),
                       &messages),
              1);
    EXPECT_NE(messages.find("comment"), std::string::npos) << messages;
}

TEST_F(Directory, WalkStepsOverExtrasCommentsAndFolders) {
    std::string extras = PythonZip("extras");
    Totals t = StubTotals(Wrap(extras));
    EXPECT_EQ(t.entries, 5);
    EXPECT_EQ(t.total, 100 + 101 + 102 + 103 + 104);
    EXPECT_EQ(t.entries, UnzipTotals(extras).entries);

    t = StubTotals(Wrap(PythonZip("folders")));
    EXPECT_EQ(t.entries, 3);
    EXPECT_EQ(t.total, 70000);

    t = StubTotals(Wrap(PythonZip("empty")));
    EXPECT_EQ(t.entries, 0);
    EXPECT_EQ(sfx.dirOffset, 0);
}

TEST_F(Directory, SmallFileAndExtraBytesBeforeTheZip) {
    // Shorter than one search window: a 512-byte stand-in stub and a tiny zip.
    std::string stub = dir.path() + "/stub.exe";
    WriteBytes(stub, FakeStub(512));
    std::string exe = Wrap(PythonZip("tiny"), stub);
    EXPECT_LT(ReadBytes(exe).size(), 1000u);
    Totals t = StubTotals(exe);
    EXPECT_EQ(t.entries, 1);
    EXPECT_EQ(t.total, 4);

    // Bytes in front of the zip stay between the strings and the first local header.
    std::string zip = PythonZip("folders");
    std::vector<uint8_t> padded(777, 0xEE);
    std::vector<uint8_t> bytes = ReadBytes(zip);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    WriteBytes(zip, padded);
    exe = Wrap(zip);
    t = StubTotals(exe);
    EXPECT_EQ(t.entries, 3);
    EXPECT_EQ(t.total, 70000);
    int status;
    RunCommand("unzip -tq " + Quote(exe), &status);
    EXPECT_EQ(status, 0);
}

TEST_F(Directory, DirectoryEndingEarlyKeepsTheTotalsSoFar) {
    std::string exe = Wrap(PythonZip("comment0"));
    std::vector<uint8_t> file = ReadBytes(exe);
    // Declare 9 entries where there are 2: the third read meets the 22-byte end record.
    size_t end = file.size() - 22;
    file[end + 8] = file[end + 10] = 9;
    WriteBytes(exe, file);
    Totals t = StubTotals(exe);
    EXPECT_EQ(t.entries, 2);
    EXPECT_EQ(t.total, 1234);
    // A record cut off by the end of the file is no record.
    file.erase(file.end() - 10, file.end());
    WriteBytes(exe, file);
    t = StubTotals(exe);
    EXPECT_EQ(t.entries, 0);
    EXPECT_EQ(t.total, 0);
}

// 70,000 entries whose end record has no Zip64 record beside it and counts 4,464, the true
// number modulo 65,536, as older writers left it: every header the directory's size holds is
// read, by the stub and by mksfx, which writes the Zip64 record other tools need. Any other
// count is a damaged directory whose headers are still read.
TEST_F(Directory, EntryCountWrappedPast65535) {
    const std::string zip = PythonZip("many"), exe = Wrap(zip);
    const std::string sfxstub = BuildPath("sfxstub");
    for (int count : {70000 & 0xFFFF, (70000 & 0xFFFF) + 1}) {
        SCOPED_TRACE(count);
        const bool wrapped = count == (70000 & 0xFFFF);
        // The stub, on a self-extractor whose records are changed so.
        std::string changed = exe + ".changed.exe";
        std::filesystem::copy_file(exe, changed, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(RunPython(DropZip64, Quote(changed) + " " + std::to_string(count)));
        EXPECT_EQ(StartUpOn(changed), wrapped ? TrailerResult::Read : TrailerResult::Damaged);
        EXPECT_EQ(sfx.entryCount, 70000);
        EXPECT_EQ(sfx.totalSize, 70000);
        EXPECT_EQ(sfx.directoryDamaged, wrapped ? 0 : 1);
        CloseArchive();
        int status;
        RunCommand(Quote(changed) + " -t >/dev/null 2>&1", &status);
        EXPECT_EQ(status, wrapped ? 0 : 3);

        // mksfx, on the zip changed so.
        std::string old = dir.path() + "/old.zip", messages;
        std::filesystem::copy_file(zip, old, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(RunPython(DropZip64, Quote(old) + " " + std::to_string(count)));
        std::filesystem::remove(old + ".exe");
        EXPECT_EQ(
            RunMksfx("--stub " + Quote(sfxstub) + " -o " + Quote(old + ".exe") + " " + Quote(old),
                     &messages),
            wrapped ? 0 : 1)
            << messages;
        if (!wrapped) {
            EXPECT_NE(messages.find("entry count"), std::string::npos) << messages;
            continue;
        }
        Totals t = StubTotals(old + ".exe");
        EXPECT_EQ(t.entries, 70000);
        EXPECT_EQ(UnzipTotals(old + ".exe").entries, 70000);
        RunCommand("unzip -tq " + Quote(old + ".exe") + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
