// The builder: the layout it writes, what it refuses, and stubs that still run with the
// volume fields written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class Mksfx : public ::testing::Test {
  protected:
    void SetUp() override {
        content.Write("hello.txt", "Hello, world\n");
        content.Write("sub/data.bin", std::string(5000, '\x42'));
        zip = dir.path() + "/content.zip";
        int status;
        RunCommand("cd " + Quote(content.path()) + " && zip -q -r " + Quote(zip) + " .", &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override { CloseArchive(); }
    int Build(const std::string& options, const std::string& stub = BuildPath("sfxstub"),
              std::string* messages = nullptr) {
        return RunMksfx("--stub " + Quote(stub) + " -o " + Quote(out) + " " + options + " " +
                            Quote(zip),
                        messages);
    }
    std::string PatchedStub(size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> stub = ReadBytes(BuildPath("sfxstub"));
        std::copy(bytes.begin(), bytes.end(), stub.begin() + at);
        std::string path = dir.path() + "/patched" + std::to_string(patches++);
        WriteBytes(path, stub);
        return path;
    }
    TempDir dir, content;
    std::string zip, out = dir.path() + "/setup.exe";
    int patches = 0;
};

TEST_F(Mksfx, WritesStubTrailerAndRebasedZip) {
    ASSERT_EQ(Build("--title 'Grüße' --text 'Welcome!' --dest 'C:\\Büro' --open readme.txt "
                    "--confirm-overwrite --quiet"),
              0);
    std::vector<uint8_t> stub = ReadBytes(BuildPath("sfxstub"));
    std::vector<uint8_t> file = ReadBytes(out);
    ASSERT_GT(file.size(), stub.size());
    // The stub, unchanged but for volume 1 and no further volume.
    for (size_t i = 0; i < stub.size(); i++) {
        if (i < 0x1E0 || i > 0x1E2) {
            ASSERT_EQ(file[i], stub[i]) << i;
        }
    }
    EXPECT_EQ(file[0x1E0], 1);
    EXPECT_EQ(file[0x1E1], 0);
    EXPECT_EQ(file[0x1E2], 0);
    std::vector<uint8_t> expected = MagicBytes();
    std::vector<uint8_t> body = TrailerBody(1, 1, 0,
                                            {"C:\\B\x81ro", "readme.txt",
                                             "Gr\xFC\xDF"
                                             "e",
                                             "Welcome!"});
    expected.insert(expected.end(), body.begin(), body.end());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + stub.size()));
    // Then the zip, byte for byte except its offsets; other tools read it.
    std::vector<uint8_t> original = ReadBytes(zip);
    EXPECT_EQ(file.size(), stub.size() + expected.size() + original.size());
    int status;
    RunCommand("unzip -tq " + Quote(out), &status);
    EXPECT_EQ(status, 0);
    StartUpOn(out);
    EXPECT_EQ(sfx.quietMode, 1);
    EXPECT_EQ(sfx.confirmOverwrite, 1);
    EXPECT_STREQ(sfx.destDir, "C:\\B\xC3\xBCro");  // stored in 437, held in UTF-8
    EXPECT_EQ(sfx.entryCount, 3);
    EXPECT_EQ(sfx.totalSize, 5013);
}

TEST_F(Mksfx, RefusesWhatTheStubCouldNotUse) {
    std::string text = dir.Write("text.txt", std::string(999, 'x'));
    std::string notZip = dir.Write("notzip.zip", std::string(3000, 'z'));
    std::string stubText = dir.Write("stub.txt", std::string(1000, 's'));
    std::string tinyMz = dir.path() + "/tiny.exe";
    std::vector<uint8_t> mz = FakeStub(600);
    mz[8] = 4;  // a header of 4 paragraphs: 0x1E0 would be program bytes
    WriteBytes(tinyMz, mz);
    // A self-extractor is no stub: its trailer would be found first.
    ASSERT_EQ(Build(""), 0);
    std::string already = dir.path() + "/already.exe";
    fs::copy_file(out, already);
    fs::remove(out);

    struct Case {
        const char* what;
        std::string options;
        std::string stub;
        int status;
    } cases[] = {
        {"title at capacity", "--title " + std::string(79, 't'), "", 0},
        {"title over capacity", "--title " + std::string(80, 't'), "", 1},
        {"text at capacity", "--text-file " + Quote(text), "", 0},
        {"text over capacity", "--text " + std::string(1000, 'x'), "", 1},
        {"destination over capacity", "--dest " + std::string(260, 'd'), "", 1},
        {"file to open over capacity", "--open " + std::string(300, 'o'), "", 1},
        {"file to open at capacity", "--open " + std::string(299, 'o'), "", 0},
        {"a title character 1252 lacks", "--title 'π'", "", 1},
        {"a destination character 437 lacks", "--dest 'C:\\€'", "", 1},
        {"a text character 1252 has", "--text '€'", "", 0},
        {"fewer than 8 program headers", "", PatchedStub(56, {7, 0}), 1},
        {"program headers elsewhere", "", PatchedStub(32, {0x80}), 1},
        {"not an executable", "", stubText, 1},
        {"an MZ header too small", "", tinyMz, 1},
        {"a self-extractor as the stub", "", already, 1},
        {"a missing stub", "", dir.path() + "/none", 1},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_EQ(Build(c.options, c.stub.empty() ? BuildPath("sfxstub") : c.stub, &messages),
                  c.status)
            << c.what << ": " << messages;
        // A refusal says why and leaves no output behind.
        if (c.status) {
            EXPECT_EQ(messages.rfind("mksfx: ", 0), 0u) << c.what << ": " << messages;
            EXPECT_FALSE(fs::exists(out)) << c.what;
            for (const auto& e : fs::directory_iterator(fs::path(out).parent_path()))
                EXPECT_NE(e.path().extension(), ".part") << c.what << ": " << e.path();
        }
        fs::remove(out);
    }

    std::string messages;
    std::string stub = Quote(BuildPath("sfxstub"));
    EXPECT_EQ(RunMksfx("--stub " + stub + " -o " + Quote(out) + " " + Quote(notZip), &messages), 1);
    EXPECT_NE(messages.find("not a zip file"), std::string::npos) << messages;
    EXPECT_EQ(
        RunMksfx("--stub " + stub + " -o " + Quote(out) + " " + Quote(dir.path() + "/no.zip")), 1);
    // Usage errors.
    EXPECT_EQ(RunMksfx("-o " + Quote(out) + " " + Quote(zip)), 2);
    EXPECT_EQ(RunMksfx("--stub " + stub + " " + Quote(zip)), 2);
    EXPECT_EQ(RunMksfx("--stub " + stub + " -o " + Quote(out)), 2);
    EXPECT_EQ(RunMksfx("--stub " + stub + " -o " + Quote(out) + " --bogus " + Quote(zip)), 2);
    EXPECT_EQ(RunMksfx("--stub " + stub + " -o " + Quote(out) + " a.zip b.zip"), 2);
    EXPECT_EQ(RunMksfx("--title"), 2);
    EXPECT_EQ(RunMksfx("--stub " + stub + " -o " + Quote(out) + " --volume-size -5 " + Quote(zip)),
              2);
    // A size of 2^64 bytes or more is refused as such, not taken modulo 2^64.
    std::string set = dir.path() + "/SETUP.EXE";
    for (std::string size :
         {"17592186044416M", "17592186044417M", "18446744073709551616", "18014398509481984K"}) {
        EXPECT_EQ(
            RunMksfx("--stub " + stub + " -o " + Quote(set) + " --split " + size + " " + Quote(zip),
                     &messages),
            2)
            << size << ": " << messages;
        EXPECT_NE(messages.find("--split: " + size + " is too large a size"), std::string::npos)
            << messages;
        EXPECT_FALSE(fs::exists(set)) << size;
        fs::remove(set);
    }
    // A FIFO as the zip is refused at once, as a device is, not opened and waited on.
    std::string fifo = dir.path() + "/fifo.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {fifo, std::string("/dev/zero")}) {
        int status;
        std::string said = RunCommand("timeout 20 " + Quote(BuildPath("mksfx")) + " --stub " +
                                          stub + " -o " + Quote(out) + " " + Quote(input) + " 2>&1",
                                      &status);
        EXPECT_EQ(status, 1) << input << ": " << said;
        EXPECT_NE(said.find(input + " is not a zip file (not a regular file)"), std::string::npos)
            << said;
    }
    // Inputs that cannot be read get a message, and the output never replaces an input.
    std::string folder = dir.path() + "/folder";
    fs::create_directory(folder);
    std::string stubCopy = dir.path() + "/stub.copy";
    fs::copy_file(BuildPath("sfxstub"), stubCopy);
    std::vector<uint8_t> zipBefore = ReadBytes(zip), stubBefore = ReadBytes(stubCopy);
    struct Refusal {
        const char* what;
        std::string args;
    } refusals[] = {
        {"a folder as the stub",
         "--stub " + Quote(folder) + " -o " + Quote(out) + " " + Quote(zip)},
        {"a folder as the text file", "--stub " + stub + " --text-file " + Quote(folder) + " -o " +
                                          Quote(out) + " " + Quote(zip)},
        {"the zip as the output", "--stub " + stub + " -o " + Quote(zip) + " " + Quote(zip)},
        {"the stub as the output",
         "--stub " + Quote(stubCopy) + " -o " + Quote(stubCopy) + " " + Quote(zip)},
        {"the stub as the output, by another name", "--stub " + Quote(stubCopy) + " -o " +
                                                        Quote(dir.path() + "/./stub.copy") + " " +
                                                        Quote(zip)},
        {"the zip as a split set's first volume",
         "--stub " + stub + " --volume-size 100M -o " + Quote(zip) + " " + Quote(zip)},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(RunMksfx(r.args, &messages), 1) << r.what;
        EXPECT_EQ(messages.rfind("mksfx: ", 0), 0u) << r.what << ": " << messages;
    }
    EXPECT_EQ(ReadBytes(zip), zipBefore);
    EXPECT_EQ(ReadBytes(stubCopy), stubBefore);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(RunMksfx("--help", &messages), 0);
    EXPECT_NE(messages.find("usage: mksfx"), std::string::npos);
}

// A zip whose entries the stub could not extract (PPMd from 7-Zip, strong encryption by its
// flag) is refused by default, naming each of them with its method; --any-method builds it.
TEST_F(Mksfx, RefusesMethodsTheStubCannotExtract) {
    int status;
    fs::remove(zip);
    RunCommand("cd " + Quote(content.path()) + " && 7z a -bd -bso0 -tzip -mm=PPMd " + Quote(zip) +
                   " hello.txt sub",
               &status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> bytes = ReadBytes(zip);
    // hello.txt, too small for PPMd to shrink and so stored, is marked strongly encrypted.
    for (size_t at = 0; at + 4 <= bytes.size(); at++) {
        uint32_t signature = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                             static_cast<uint32_t>(bytes[at + 3]) << 24;
        size_t nameAt = signature == 0x04034B50 ? at + 30 : signature == 0x02014B50 ? at + 46 : 0;
        size_t flagsAt = signature == 0x04034B50 ? at + 6 : at + 8;
        if (nameAt && bytes.size() > nameAt + 9 &&
            std::string(bytes.begin() + nameAt, bytes.begin() + nameAt + 9) == "hello.txt")
            bytes[flagsAt] |= 0x41;
    }
    WriteBytes(zip, bytes);
    std::string messages;
    EXPECT_EQ(Build("", BuildPath("sfxstub"), &messages), 1);
    EXPECT_NE(messages.find("cannot extract 2 entries of"), std::string::npos) << messages;
    EXPECT_NE(messages.find("\n  sub/data.bin: PPMd\n"), std::string::npos) << messages;
    EXPECT_NE(messages.find("\n  hello.txt: PKWARE's strong encryption\n"), std::string::npos)
        << messages;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Build("--any-method", BuildPath("sfxstub"), &messages), 0) << messages;
    EXPECT_TRUE(fs::exists(out));
}

// A "\" in a name, which the self-extractor reads as a folder separator, is told when it does
// not stand for one where the zip was made (Unix keeps it in the name, and so does unzip);
// the zip is wrapped all the same, single or split. An MS-DOS name's "\" is its separator.
TEST_F(Mksfx, WarnsOfBackslashesThatAreNoSeparators) {
    ASSERT_TRUE(RunPython("import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    for name, host in (('a\\\\b.txt', 3), ('dos\\\\c.txt', 0), "
                          "('plain.txt', 3)):\n"
                          "        info = zipfile.ZipInfo(name)\n"
                          "        info.create_system = host\n"
                          "        z.writestr(info, 'x')\n",
                          Quote(zip)));
    for (const char* options : {"", "--volume-size 10M"}) {
        SCOPED_TRACE(options);
        std::string messages;
        EXPECT_EQ(Build(options, BuildPath("sfxstub"), &messages), 0) << messages;
        EXPECT_NE(messages.find("mksfx: warning: "), std::string::npos) << messages;
        EXPECT_NE(messages.find("\n  a\\b.txt (as a/b.txt)\n"), std::string::npos) << messages;
        EXPECT_EQ(messages.find("dos\\"), std::string::npos) << messages;
        EXPECT_EQ(messages.find("plain.txt"), std::string::npos) << messages;
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
}

// 19,280 empty entries in a central directory of 0x100605 bytes: the end record's entry count
// and directory size read 50 4B 05 06 at its offset 10, 12 bytes before its end.
TEST_F(Mksfx, EndRecordHoldingItsOwnSignature) {
    const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(19280):\n"
        "        z.writestr(zipfile.ZipInfo('%09d' % i if i < 8997 else '%08d' % i), b'')\n"
        "    z.comment = sys.argv[2].encode()\n";
    ASSERT_TRUE(RunPython(script, Quote(zip) + " ''"));
    ASSERT_EQ(Build("--quiet"), 0);
    StartUpOn(out);
    EXPECT_EQ(sfx.entryCount, 19280);
    CloseArchive();
    fs::remove(out);
    // With a comment behind it, the signature in the record has room for a whole record.
    ASSERT_TRUE(RunPython(script, Quote(zip) + " 'a comment.'"));
    std::string messages;
    EXPECT_EQ(Build("--quiet", BuildPath("sfxstub"), &messages), 1);
    EXPECT_NE(messages.find("end-of-central-directory signature"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(out));
}

// A text file saved with a byte order mark gives the text without it; a character code page
// 1252 lacks is named with its place.
TEST_F(Mksfx, TextFile) {
    std::string text = dir.Write("text.txt", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                             "e\n");
    ASSERT_EQ(Build("--text-file " + Quote(text)), 0);
    StartUpOn(out);
    EXPECT_STREQ(sfx.welcomeText, "Grüße\n");
    CloseArchive();
    fs::remove(out);
    dir.Write("text.txt", "\xEF\xBB\xBFHello,\nthe area of \xCF\x80r\xC2\xB2\n");
    std::string messages;
    EXPECT_EQ(Build("--text-file " + Quote(text), BuildPath("sfxstub"), &messages), 1);
    EXPECT_NE(messages.find("holds U+03C0 (\xCF\x80) at line 2, column 13, which code page 1252"),
              std::string::npos)
        << messages;
    EXPECT_FALSE(fs::exists(out));
}

// Bytes after the zip's end record and its comment (a transfer's padding, a tool's trailer) are
// no part of it: the self-extractor leaves them out, and extracts what unzip extracts from the
// zip. Refused: a comment that runs past the file's end, and a record in the comment of another
// when bytes follow both (which one ends the zip?).
TEST_F(Mksfx, BytesAfterTheZip) {
    auto withJunk = [&](const std::string& name, std::vector<uint8_t> bytes,
                        const std::string& junk) {
        bytes.insert(bytes.end(), junk.begin(), junk.end());
        std::string path = dir.path() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    };
    auto commented = [&](const std::string& name, const std::string& comment) {
        std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(RunPython("import shutil, sys, zipfile\n"
                              "shutil.copy(sys.argv[1], sys.argv[2])\n"
                              "with zipfile.ZipFile(sys.argv[2], 'a') as z:\n"
                              "    z.comment = bytes.fromhex(sys.argv[3])\n",
                              Quote(zip) + " " + Quote(path) + " " + comment));
        return ReadBytes(path);
    };
    std::string corpus = SFX_CORPUS_DIR;
    struct Case {
        std::string zip;
        uint64_t junk;  // bytes after the zip
    } cases[] = {
        {withJunk("junk.zip", ReadBytes(zip), "TRAILINGJUNK"), 12},
        {withJunk("signature-start.zip", ReadBytes(zip), "PK\x05\x06"), 4},
        {withJunk("commented-junk.zip", commented("commented.zip", "6120636f6d6d656e74"),
                  std::string(5000, '\0')),
         5000},
        {corpus + "/golang-go/archive-zip/test-trailing-junk.zip", 14},
        {corpus + "/golang-go/archive-zip/test-prefix.zip", 14},
        {corpus + "/libzip/junk-at-end.zip", 4},
        {corpus + "/commons-compress/archive_with_trailer.zip", 14},
    };
    const uint64_t wrapping = fs::file_size(BuildPath("sfxstub")) + MagicBytes().size() + 7;
    for (const Case& c : cases) {
        ASSERT_TRUE(fs::exists(c.zip)) << c.zip;
        std::string messages;
        TempDir theirs, ours;
        ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(out) + " " +
                               Quote(c.zip),
                           &messages),
                  0)
            << c.zip << ": " << messages;
        EXPECT_EQ(fs::file_size(out), wrapping + fs::file_size(c.zip) - c.junk) << c.zip;
        int status;
        RunCommand("unzip -qq -d " + Quote(theirs.path()) + " " + Quote(c.zip) + " 2>/dev/null",
                   &status);
        EXPECT_LE(status, 1) << c.zip;  // 1: a warning of bytes in front of the zip
        RunCommand(Quote(out) + " -q -d " + Quote(ours.path()), &status);
        EXPECT_EQ(status, 0) << c.zip;
        ExpectSameTree(ours.path(), theirs.path(), false);
        fs::remove(out);
    }
    struct Refusal {
        std::string zip, says;
    } refusals[] = {
        // The record's comment runs one byte past the file's end; another record stands before.
        {corpus + "/klauspost-compress/zip-testdata/comment-truncated.zip",
         "the comment of its end-of-central-directory record runs past the end of the file"},
        {withJunk("two-ends.zip", commented("held-end.zip", "504b0506" + std::string(36, '0')),
                  "JUNK"),
         "has an end-of-central-directory record in the comment of another"},
    };
    for (const Refusal& r : refusals) {
        std::string messages;
        EXPECT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(out) + " " +
                               Quote(r.zip),
                           &messages),
                  1)
            << r.zip;
        EXPECT_NE(messages.find(r.says), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(out)) << r.zip;
    }
}

TEST_F(Mksfx, StubRunsWithItsVolumeFieldsWritten) {
    ASSERT_EQ(Build("--title T --quiet"), 0);
    // The largest values the fields can hold: the program header they sit in stays unused.
    std::vector<uint8_t> file = ReadBytes(out);
    file[0x1E0] = 0xFF;
    file[0x1E1] = 0xFF;
    file[0x1E2] = 0xFF;
    WriteBytes(out, file);
    fs::permissions(out, fs::perms::owner_exec, fs::perm_options::add);
    // Part 65535 of a set: it starts, and says it is no first part.
    TempDir run;
    int status;
    std::string said =
        RunCommand("cd " + Quote(run.path()) + " && " + Quote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("later part"), std::string::npos) << said;
    // Part 1 with the other field at its largest: run in quiet mode, it extracts into its
    // current folder.
    file[0x1E0] = 1;
    file[0x1E1] = 0;
    WriteBytes(out, file);
    RunCommand("cd " + Quote(run.path()) + " && " + Quote(out), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.Read("hello.txt"), "Hello, world\n");
    EXPECT_EQ(run.Read("sub/data.bin"), std::string(5000, '\x42'));
    StartUpOn(out);
    EXPECT_EQ(sfx.moreVolumes, 0xFF);
}

TEST(Stub, WithoutTrailerSaysSo) {
    int status;
    // The bare stub tells that it holds no archive (in a message box) and ends with 2.
    RunCommand(Quote(BuildPath("sfxstub")) + " 2>&1", &status);
    EXPECT_EQ(status, 2);
}

}  // namespace

// The builder streams: its memory does not follow the size of the archive it wraps or of the
// files of the folder it zips. Peak resident memory of a run of mksfx, in KiB (-1 when it
// fails).
long MksfxPeakMemory(const std::string& input, const std::string& out) {
    pid_t child = fork();
    if (child == 0) {
        execl(BuildPath("mksfx").c_str(), "mksfx", "--stub", BuildPath("sfxstub").c_str(), "-o",
              out.c_str(), "--quiet", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST(MksfxMemory, StaysBoundedForALargeZip) {
    TempDir dir;
    std::string zip = dir.path() + "/large.zip", out = dir.path() + "/large.exe";
    int status;
    RunCommand("python3 -c \"import zipfile\n"
               "with zipfile.ZipFile('" +
                   zip +
                   "', 'w') as z:\n"
                   "    for n in range(3):\n"
                   "        with z.open('part%d.bin' % n, 'w') as f:\n"
                   "            for i in range(100): f.write(bytes([n]) * (1 << 20))\n\"",
               &status);
    ASSERT_EQ(status, 0);
    long peak = MksfxPeakMemory(zip, out);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "peak resident memory in KiB";
    EXPECT_EQ(fs::file_size(out), fs::file_size(BuildPath("sfxstub")) + fs::file_size(zip) + 15);
    RunCommand("unzip -tq " + Quote(out), &status);
    EXPECT_EQ(status, 0);
}

// A folder of a 400 MB file that deflates (zeros) and one of 100 MB that does not (random
// bytes: deflated, found no smaller, cut back and stored by reading it again).
TEST(MksfxMemory, StaysBoundedForAFolderOfLargeFiles) {
    TempDir dir;
    std::string folder = dir.path() + "/large", out = dir.path() + "/large.exe";
    int status;
    RunCommand("mkdir " + Quote(folder) + " && truncate -s 400M " + Quote(folder + "/zeros.bin") +
                   " && head -c 100M /dev/urandom > " + Quote(folder + "/random.bin"),
               &status);
    ASSERT_EQ(status, 0);
    long peak = MksfxPeakMemory(folder, out);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "peak resident memory in KiB";
    RunCommand("unzip -tq " + Quote(out), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCommand("unzip -v " + Quote(out) + " | awk '/\\.bin$/ { print $2, $8 }'"),
              "Stored random.bin\nDefl:N zeros.bin\n");
    EXPECT_LT(fs::file_size(out), fs::file_size(BuildPath("sfxstub")) + (uint64_t{101} << 20))
        << "the zeros deflated";
}
