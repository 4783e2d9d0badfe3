// Archives past the classic limits: Zip64 records and fields from Python, Info-ZIP and mksfx's
// own zip of a folder, more than 65,535 entries, an entry over 4 GiB, a local header past
// 4 GiB. Each is wrapped by mksfx and must come out of the quiet self-extractor as unzip
// extracts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "ui/pages.h"

namespace fs = std::filesystem;

namespace {

// The large cases write some 4.5 GB; with other tests running beside them they need room for
// a few of those at once, or they would fail for want of disk rather than of the program.
bool RoomForLargeFiles(const std::string& path) {
    std::error_code ec;
    return fs::space(path, ec).available >= (uint64_t{16} << 30) || ec;
}

// Builds a quiet self-extractor around zip, extracts it with the stub and with unzip, and
// expects the same trees. Returns the self-extractor's path.
std::string ExpectExtractsAsUnzip(const TempDir& dir, const std::string& zip) {
    std::string exe = zip + ".exe", ours = dir.path() + "/ours", theirs = dir.path() + "/unzip";
    std::string messages;
    EXPECT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet -o " + Quote(exe) + " " +
                           Quote(zip),
                       &messages),
              0)
        << messages;
    int status;
    RunCommand("unzip -tq " + Quote(exe), &status);
    EXPECT_EQ(status, 0) << "unzip reads the self-extractor";
    fs::create_directories(ours);
    RunCommand("cd " + Quote(ours) + " && " + Quote(exe) + " </dev/null 2>&1", &status);
    RunCommand("unzip -q -o " + Quote(exe) + " -d " + Quote(theirs), &status);
    std::string differences = RunCommand("diff -r " + Quote(ours) + " " + Quote(theirs), &status);
    EXPECT_EQ(status, 0) << differences;
    return exe;
}

// The CRC-32 of a file, as eight hex digits.
std::string FileCrc(const std::string& path) {
    return RunCommand("python3 -c \"import zlib\n"
                      "c = 0\n"
                      "with open('" +
                      path +
                      "', 'rb') as f:\n"
                      "    for b in iter(lambda: f.read(1 << 24), b''): c = zlib.crc32(b, c)\n"
                      "print('%08x' % c, end='')\"");
}

// The Zip64 fields an archive's entries carry, as Python reads them: one line per entry with
// its name, version needed, its local header's offset and whether it has a Zip64 extra field.
std::string Zip64Fields(const std::string& exe) {
    return RunCommand("python3 -c \"import sys, zipfile\n"
                      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                      "    print(i.filename, i.extract_version, i.header_offset > 0xFFFFFFFF,"
                      " i.extra[:2] == b'\\x01\\x00')\" " +
                      Quote(exe));
}

TEST(Zip64, ArchivesFromPythonAndInfoZip) {
    struct Case {
        const char* what;
        const char* make;  // a shell command run in the case's folder; it writes in.zip
        int64_t entries;
    } cases[] = {
        {"70,000 entries: a Zip64 end record from Python",
         "python3 -c \"import zipfile\n"
         "with zipfile.ZipFile('in.zip', 'w') as z:\n"
         "    for i in range(70000): z.writestr('d%02d/f%05d.txt' % (i % 50, i), str(i))\"",
         70000},
        {"Zip64 local fields from Python (force_zip64)",
         "python3 -c \"import zipfile\n"
         "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    for n in ('a.txt', 'b/c.txt'):\n"
         "        with z.open(n, 'w', force_zip64=True) as f: f.write(n.encode() * 999)\"",
         2},
        {"Info-ZIP zip -fz: Zip64 records and fields throughout",
         "mkdir -p t/sub && seq 1 5000 > t/a.txt && echo b > t/sub/b.txt && "
         "(cd t && zip -q -r -fz ../in.zip .)",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        int status;
        RunCommand("cd " + Quote(dir.path()) + " && " + c.make, &status);
        ASSERT_EQ(status, 0);
        std::string exe = ExpectExtractsAsUnzip(dir, dir.path() + "/in.zip");
        StartUpOn(exe);
        EXPECT_EQ(sfx.entryCount, c.entries);
        CloseArchive();
    }
}

// One entry over 4 GiB (zeros, so the zip stays small), extracted by the run: its size and
// CRC-32, the total the welcome page shows, progress that rises evenly to the end past 2 and
// 4 GiB, and the entry that follows it.
class Zip64Run : public HeadlessTest {};

TEST_F(Zip64Run, AnEntryOver4GiB) {
    TempDir dir;
    if (!RoomForLargeFiles(dir.path())) GTEST_SKIP() << "less than 16 GiB free for its files";
    std::string zip = dir.path() + "/big.zip";
    int status;
    RunCommand("python3 -c \"import zipfile\n"
               "with zipfile.ZipFile('" +
                   zip +
                   "', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                   "    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                   "        for i in range(4608): f.write(bytes(1 << 20))\n"
                   "    z.writestr('after.txt', 'after')\"",
               &status);
    ASSERT_EQ(status, 0);
    std::string exe = zip + ".exe";
    ASSERT_EQ(
        RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " + Quote(zip)),
        0);
    StartUpOn(exe);
    const int64_t total = (INT64_C(4608) << 20) + 5;
    EXPECT_EQ(sfx.entryCount, 2);
    EXPECT_EQ(sfx.totalSize, total);
    char shown[32];
    FormatThousands(sfx.totalSize, shown);
    EXPECT_STREQ(shown, "4,831,838,213");

    std::string out = dir.path() + "/out";
    fs::create_directories(out);
    std::vector<Report> reports;
    sfx.mainWindow = CreateRecorderWindow(&reports);
    CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
    ExtractAll();
    CloseArchive();
    // Per mille after every 10,000 bytes or so: never back, never a jump, on to 1000.
    LONG last = -1, steps = 0;
    for (const Report& r : reports) {
        if (r.message != WM_EXTRACT_STATUS || !r.text.empty()) continue;
        EXPECT_GE(r.value, last);
        EXPECT_LE(r.value - (last < 0 ? 0 : last), 1);
        last = r.value;
        steps++;
    }
    EXPECT_EQ(last, 1000);
    EXPECT_GT(steps, 999);

    EXPECT_EQ(fs::file_size(out + "/big.bin"), uint64_t{4608} << 20);
    EXPECT_EQ(FileCrc(out + "/big.bin"), "e90177c6");
    EXPECT_EQ(RunCommand("cat " + Quote(out + "/after.txt")), "after");
    fs::remove(out + "/big.bin");
}

// mksfx given a folder of 70,000 files in 50 folders writes the Zip64 end record and locator;
// unzip and the stub's test mode read every entry (the stub's extraction of as many entries is
// the Python case above: here only the source tree is written, which keeps the test short).
TEST(Zip64, AFolderOf70000Files) {
    TempDir dir;
    std::string folder = dir.path() + "/in", exe = dir.path() + "/in.exe";
    int status;
    RunCommand("cd " + Quote(dir.path()) +
                   " && python3 -c \"import os\n"
                   "for i in range(70000):\n"
                   "    os.makedirs('in/d%02d' % (i % 50), exist_ok=True)\n"
                   "    open('in/d%02d/f%05d.txt' % (i % 50, i), 'w').write(str(i))\"",
               &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet -o " + Quote(exe) + " " +
                       Quote(folder)),
              0);
    RunCommand("unzip -tq " + Quote(exe), &status);
    EXPECT_EQ(status, 0) << "unzip reads the self-extractor";
    EXPECT_EQ(RunCommand("unzip -p " + Quote(exe) + " d07/f69957.txt"), "69957");
    std::string tested = RunCommand(Quote(exe) + " -t 2>&1", &status);
    EXPECT_EQ(status, 0) << tested;
    StartUpOn(exe);
    EXPECT_EQ(sfx.entryCount, 70050);
    CloseArchive();
}

// A folder holding big.bin, bigSize bytes of sparse zeros, and z.txt behind it.
bool MakeFolderWithABigFile(const std::string& folder, const std::string& bigSize = "4097M") {
    int status;
    RunCommand("mkdir " + Quote(folder) + " && truncate -s " + bigSize + " " +
                   Quote(folder + "/big.bin") + " && echo after > " + Quote(folder + "/z.txt"),
               &status);
    return status == 0;
}

// mksfx given a folder with a file over 4 GiB (sparse zeros, so it deflates small): both sizes
// in the Zip64 field of its headers; the stub extracts it whole.
TEST(Zip64, AFolderWithAFileOver4GiB) {
    TempDir dir;
    if (!RoomForLargeFiles(dir.path())) GTEST_SKIP() << "less than 16 GiB free for its files";
    std::string folder = dir.path() + "/big", exe = dir.path() + "/big.exe";
    ASSERT_TRUE(MakeFolderWithABigFile(folder));
    int status;
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet --level 1 -o " +
                       Quote(exe) + " " + Quote(folder)),
              0);
    EXPECT_LT(fs::file_size(exe), uint64_t{64} << 20);
    EXPECT_EQ(Zip64Fields(exe), "big.bin 45 False True\nz.txt 10 False False\n");
    std::string listing = RunCommand("unzip -l " + Quote(exe), &status);
    EXPECT_LE(status, 1);  // 1: the stub in front of the zip is reported
    EXPECT_NE(listing.find("4296015872  "), std::string::npos) << listing;
    std::string out = dir.path() + "/out";
    fs::create_directories(out);
    RunCommand("cd " + Quote(out) + " && " + Quote(exe) + " </dev/null 2>&1", &status);
    EXPECT_EQ(fs::file_size(out + "/big.bin"), uint64_t{4097} << 20);
    EXPECT_EQ(FileCrc(out + "/big.bin"), FileCrc(folder + "/big.bin"));
    EXPECT_EQ(RunCommand("cat " + Quote(out + "/z.txt")), "after\n");
    fs::remove(out + "/big.bin");
}

// A large file that deflate does not shrink (64 KiB of random bytes over and over: each repeat
// lies beyond deflate's reach) is stored. Deflate gives up before the file's end, and the copy
// that follows must not take the file for one that changed meanwhile.
TEST(Zip64, AFolderWithALargeFileThatDoesNotShrink) {
    TempDir dir;
    if (!RoomForLargeFiles(dir.path())) GTEST_SKIP() << "less than 16 GiB free for its files";
    std::string folder = dir.path() + "/big", exe = dir.path() + "/big.exe";
    fs::create_directories(folder);
    RunCommand("python3 -c \"import os, sys\n"
               "block = os.urandom(65536)\n"
               "with open(sys.argv[1], 'wb') as f:\n"
               "    for i in range(1750 * 16): f.write(block)\" " +
               Quote(folder + "/noise.bin"));
    std::string messages;
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet --level 1 -o " +
                           Quote(exe) + " " + Quote(folder),
                       &messages),
              0)
        << messages;
    fs::remove(folder + "/noise.bin");
    int status;
    std::string tested = RunCommand(Quote(exe) + " -t 2>&1", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(RunCommand("unzip -v " + Quote(exe) + " 2>&1").find(" Stored "), std::string::npos);
    fs::remove(exe);
}

// Stored (--level 0), a file just below 4 GiB and 128 KiB behind it: the zip passes 4 GiB.
// m.bin's local header is below 4 GiB in the zip and past it behind the stub, so wrapping
// the zip gives its central header the Zip64 field; z.txt's is past 4 GiB in the zip itself.
TEST(Zip64, AFolderStoredPast4GiB) {
    TempDir dir;
    if (!RoomForLargeFiles(dir.path())) GTEST_SKIP() << "less than 16 GiB free for its files";
    std::string folder = dir.path() + "/big", exe = dir.path() + "/big.exe";
    ASSERT_TRUE(MakeFolderWithABigFile(folder, std::to_string((uint64_t{4} << 30) - 65536)));
    int status;
    RunCommand("truncate -s 128K " + Quote(folder + "/m.bin"), &status);
    ASSERT_EQ(status, 0);
    std::string messages;
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " --quiet --level 0 -o " +
                           Quote(exe) + " " + Quote(folder),
                       &messages),
              0)
        << messages;
    EXPECT_EQ(Zip64Fields(exe), "big.bin 10 False False\nm.bin 45 True True\nz.txt 45 True True\n");
    RunCommand("unzip -tq " + Quote(exe), &status);
    EXPECT_EQ(status, 0) << "unzip reads the self-extractor";
    std::string tested = RunCommand(Quote(exe) + " -t 2>&1", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_EQ(RunCommand(Quote(exe) + " -l 2>&1 | grep -c 'z.txt'"), "1\n");
    fs::remove(exe);
}

}  // namespace
